// A fake system for the real drive service: a mountinfo file and a sysfs
// tree with the symlinks the kernel makes, written under a test folder.
//
//     TDriveFixture fx;
//     fx.Disk("sdb", "removable=1", 7812500);
//     fx.Partition("sdb", "sdb1", "8:17");
//     fx.Mount("8:17", "/media/u/STICK", "vfat", "/dev/sdb1");
//     TSystemDrives drives(fx.Paths());
#pragma once

#include "platform/Drives.h"
#include "support/TestFiles.h"

#include <QDir>
#include <filesystem>

class TDriveFixture {
public:
    TDriveFixture() {
        QDir().mkpath(Sys("/dev/block"));
        QDir().mkpath(Sys("/class/block"));
    }

    QString Sys(const QString& rel = {}) const { return m_dir.File("sys") + rel; }
    QString DevDisk() const { return m_dir.File("dev-disk"); }
    QString File(const QString& name) const { return m_dir.File(name); }

    TDrivePaths Paths() const {
        TDrivePaths p;
        p.MountInfo = m_dir.File("mountinfo");
        p.SysFs = Sys();
        p.DevDisk = DevDisk();
        p.UseUDisks = false;
        return p;
    }

    // A whole disk; "removable" 0 or 1, size in 512-byte sectors, an
    // optional model and SD-card type; major:minor when given.
    void Disk(const QString& name, bool removable, qulonglong sectors, const QString& model = {},
              const QString& devId = {}, const QString& mmcType = {}) {
        const QString dir = Sys("/devices/pci0/block/" + name);
        m_dir.Write("sys/devices/pci0/block/" + name + "/removable", removable ? "1\n" : "0\n");
        m_dir.Write("sys/devices/pci0/block/" + name + "/size", QByteArray::number(sectors) + "\n");
        if (!model.isEmpty())
            m_dir.Write("sys/devices/pci0/block/" + name + "/device/model", model.toUtf8() + "\n");
        if (!mmcType.isEmpty())
            m_dir.Write("sys/devices/pci0/block/" + name + "/device/type", mmcType.toUtf8() + "\n");
        Link(dir, name, devId);
    }

    void Partition(const QString& disk, const QString& name, const QString& devId) {
        const QString rel = "sys/devices/pci0/block/" + disk + "/" + name;
        m_dir.Write(rel + "/partition", "1\n");
        Link(m_dir.File(rel), name, devId);
    }

    // A mapped device (dm-N) over another block device.
    void Mapped(const QString& name, const QString& devId, const QString& below) {
        const QString rel = "sys/devices/virtual/block/" + name;
        m_dir.Write(rel + "/removable", "0\n");
        m_dir.Write(rel + "/size", "1000\n");
        QDir().mkpath(m_dir.File(rel + "/slaves"));
        std::filesystem::create_directory_symlink(
            std::filesystem::canonical(Sys("/class/block/" + below).toStdString()),
            m_dir.StdFile(rel + "/slaves/" + below));
        Link(m_dir.File(rel), name, devId);
    }

    void Mount(const QString& devId, const QString& mountPoint, const QString& type,
               const QString& source, const QString& fsRoot = QStringLiteral("/")) {
        m_lines += QStringLiteral("%1 1 %2 %3 %4 rw,relatime shared:1 - %5 %6 rw\n")
                       .arg(++m_id)
                       .arg(devId, Escape(fsRoot), Escape(mountPoint), type, Escape(source))
                       .toUtf8();
        m_dir.Write("mountinfo", m_lines);
    }

private:
    // The kernel writes blanks and backslashes as octal escapes.
    static QString Escape(QString text) {
        return text.replace("\\", "\\134").replace(" ", "\\040").replace("\t", "\\011");
    }

    void Link(const QString& dir, const QString& name, const QString& devId) {
        std::filesystem::create_directory_symlink(dir.toStdString(),
                                                  Sys("/class/block/" + name).toStdString());
        if (!devId.isEmpty())
            std::filesystem::create_directory_symlink(dir.toStdString(),
                                                      Sys("/dev/block/" + devId).toStdString());
    }

    TTestDir m_dir;
    QByteArray m_lines;
    int m_id = 20;
};
