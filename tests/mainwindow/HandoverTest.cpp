/*
 * Starts the built program twice at once while this process holds the first-instance role for a
 * handover folder. Each child should pass its catalogs over and exit with code 0. The form, fed
 * through TSingleInstance::HandoverReceived into WMOpenParams, must end up with catalogs A, B and
 * C, no handover files left, and no messages shown.
 */
#include "MainFormTestSupport.h"

#include "platform/SingleInstance.h"
#include "support/WaitUntil.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <set>

// The program started a second time (twice at once) hands its catalogs to
// the running window through the handover folder and exits at once.
TEST_F(TMainFormTest, SecondStartsHandOverTheirCatalogsAndExit) {
    const QString program = QStringLiteral(CARTOVANE_BINARY_DIR "/src/app/cartovane");
    // The test needs the real executable, so it is skipped rather than failed when none is built.
    if (!QFileInfo::exists(program)) GTEST_SKIP() << "program not built: " << program.toStdString();
    WriteRevisionMarker();
    TTestDir runtime;
    const QString folder = runtime.File(QStringLiteral("cartovane"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // This process takes the first role, so both children can only act as second starts.
    TSingleInstance instance(folder);
    ASSERT_EQ(instance.Start(), TSingleInstance::TRole::First);

    TMainForm& form = MakeForm();
    // The form reads each handover through the instance that received it.
    form.ReadHandover = [&](int n) { return instance.ReadHandover(n); };
    QObject::connect(&instance, &TSingleInstance::HandoverReceived, &form,
                     [&](int n) { form.WMOpenParams(n); });
    WriteSampleCatalog(m_dir.File("A.ctf"), "A");
    WriteSampleCatalog(m_dir.File("B.ctf"), "B");
    WriteSampleCatalog(m_dir.File("C.ctf"), "C");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The children get the same runtime folder, so they find the folder created above, and run
    // with the offscreen platform, needing no display.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.Path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess first, second;
    for (QProcess* p : {&first, &second}) {
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(
            m_dir.Path()); // relative names are made absolute by the second start
    }
    first.start(program, {QStringLiteral("A.ctf"), QStringLiteral("B.ctf")});
    second.start(program, {QStringLiteral("C.ctf")});
    // Up to 20 s for both children to finish, then up to 10 s below for the form to process all
    // three catalogs.
    ASSERT_TRUE(PollUntil(
        [&] {
            return first.state() == QProcess::NotRunning && second.state() == QProcess::NotRunning;
        },
        20000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    ASSERT_TRUE(PollUntil([&] { return form.Nodes.Count() == 3; }, 10000));
    std::set<std::string> names;
    for (TTreeNode* node : form.Nodes.TopLevel())
        names.insert(node->Text());
    EXPECT_EQ(names, (std::set<std::string>{"A", "B", "C"}));
    // Each handover file was read once and deleted.
    EXPECT_TRUE(
        QDir(folder).entryList({QStringLiteral("Cartovane_Params*")}, QDir::Files).isEmpty());
    EXPECT_TRUE(m_messages.Shown().empty());
}
