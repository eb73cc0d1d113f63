/*
 * Registers the catalog file type for the current user by writing a shared-mime-info package, an
 * optional icon and a hidden desktop entry under the user data folder. WriteIfDifferent keeps
 * repeated starts from rewriting unchanged files. Only a newly written MIME package triggers the
 * database refresh.
 */
#include "platform/FileType.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Writes the file only when its content differs; true when it was written.
bool WriteIfDifferent(const QString& fileName, const QByteArray& content) {
    QFile current(fileName);
    // A missing or unreadable file falls through and is written.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content) return false;
    current.close();
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) return false;
    // QSaveFile writes a temporary file and renames it on commit, so readers never see half a
    // file. A failed write makes commit return false.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(content);
    return file.commit();
}

// Desktop entry Exec lines quote arguments with double quotes and escape
// the characters that keep a meaning inside them.
QString QuoteExec(const QString& path) {
    QString quoted = path;
    // Backslashes are doubled first, or the ones added before quotes would be doubled too. For
    // example, /opt/my$app becomes "/opt/my\$app".
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    for (const char c : {'"', '`', '$'})
        quoted.replace(QLatin1Char(c), QLatin1String("\\") + QLatin1Char(c));
    // A lone % would be read as a field code such as %f.
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString UserDataFolder() {
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is ignored.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
    return QDir::homePath() + QLatin1String("/.local/share");
}

void RegisterCatalogFileType(const QString& programPath, const QByteArray& iconSvg) {
    const QString program =
        programPath.isEmpty() ? QCoreApplication::applicationFilePath() : programPath;
    const QString data = UserDataFolder();
    const QString mimeType = QString::fromLatin1(CatalogMimeType);

    const QByteArray xml = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-cartovane-catalog\">\n"
        "    <comment>Cartovane? Catalog File</comment>\n"
        "    <glob pattern=\"*.ctf\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n");
    const QString mimeFolder = data + QLatin1String("/mime");
    if (WriteIfDifferent(mimeFolder + QLatin1String("/packages/cartovane-catalog.xml"), xml)) {
        // Other programs read the compiled cache; refresh it when the tool
        // exists (without it, readers fall back to the package files).
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
        if (!tool.isEmpty()) {
            QProcess process;
            process.start(tool, {mimeFolder});
            // Waits at most ten seconds, and the exit status is not checked.
            process.waitForFinished(10000);
        }
    }

    QString iconLine;
    if (!iconSvg.isEmpty()) {
        WriteIfDifferent(data + QLatin1String("/icons/hicolor/scalable/apps/cartovane.svg"), iconSvg);
        // The Icon line is added even when the icon file was already in place and WriteIfDifferent
        // returned false.
        iconLine = QStringLiteral("Icon=cartovane\n");
    }
    // %f is no arg placeholder, so it stays for the desktop to replace with the file being opened.
    // Both placeholders are filled in one pass.
    const QByteArray desktop = QStringLiteral("[Desktop Entry]\n"
                                              "Type=Application\n"
                                              "Name=Cartovane?\n"
                                              "Comment=Cartovane? Catalog File\n"
                                              "Exec=%1 %f\n"
                                              "MimeType=%2;\n"
                                              "NoDisplay=true\n"
                                              "Terminal=false\n")
                                   .arg(QuoteExec(program), mimeType)
                                   .toUtf8() +
                               iconLine.toUtf8();
    WriteIfDifferent(data + QLatin1String("/applications/cartovane-catalog.desktop"), desktop);
}
