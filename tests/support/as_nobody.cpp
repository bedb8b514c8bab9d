/*
 * Repeats the running test in a child process under the user nobody when the process has root's
 * rights. It builds a temporary home with copies of the executable and the fixtures, starts the
 * copy there with a filter for the current test, and turns a bad end into a failure of the
 * parent's test. In the child the user check answers false, so the test body runs there and no
 * further child starts.
 */
#include "tests/support/as_nobody.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes `path` nobody's, readable by every user.
bool handOver(const QString &path, const passwd &nobody)
{
    const QByteArray name = QFile::encodeName(path);
    // The folder needs 0755, as without the execute bit nobody could list its names but open
    // nothing in it.
    return ::chown(name.constData(), nobody.pw_uid, nobody.pw_gid) == 0
           && ::chmod(name.constData(), QFileInfo(path).isDir() ? 0755 : 0644) == 0;
}

// The fixtures, copied where nobody can read them wherever the checkout is.
bool copyFixtures(const QString &to, const passwd &nobody)
{
    if (!QDir().mkpath(to) || !handOver(to, nobody))
        return false;
    // Takes the files directly in the fixtures folder; subfolders are not entered.
    QDirIterator files(QStringLiteral(ADDRESSBOOK_FIXTURES), QDir::Files);
    while (files.hasNext()) {
        const QString from = files.next();
        const QString copy = to + QLatin1Char('/') + QFileInfo(from).fileName();
        if (!QFile::copy(from, copy) || !handOver(copy, nobody))
            return false;
    }
    return true;
}

} // namespace

bool rerunAsNobodyWhenRoot()
{
    if (::geteuid() != 0)
        return false;
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody) {
        // ADD_FAILURE records without returning, which a function with a result needs; the true
        // then keeps the caller from running its body as root.
        ADD_FAILURE() << "there is no user nobody to run this test as";
        return true;
    }
    // A home of its own holding a copy of this executable, as the build folder may be out of
    // nobody's reach (a checkout in /root).
    QTemporaryDir home;
    const QString executable = home.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    const QString fixtures = home.filePath(QStringLiteral("fixtures"));
    // The validity check comes first, as the later steps work inside the folder. QTemporaryDir
    // makes it for its owner alone, so it must be handed over before the child can enter.
    if (!home.isValid() || !handOver(home.path(), *nobody)
        || !QFile::copy(QCoreApplication::applicationFilePath(), executable)
        || ::chmod(QFile::encodeName(executable).constData(), 0755) != 0 || !copyFixtures(fixtures, *nobody)) {
        ADD_FAILURE() << "cannot prepare a folder for the run as nobody in " << home.path().toStdString();
        return true;
    }

    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR")); // root's; the child makes its own
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("ADDRESSBOOK_TEST_FIXTURES"), fixtures);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(home.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=%1").arg(nobody->pw_uid), QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                 QStringLiteral("--clear-groups"), QStringLiteral("--"), executable, filter,
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!child.waitForFinished(15000)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the run as nobody did not end: " << child.errorString().toStdString() << "\n"
                      << child.readAll().toStdString();
        return true;
    }
    const QByteArray output = child.readAll();
    // A filter that matches nothing, or a test that skips itself, still exits with 0. The text "1
    // test" in the summary is what proves that the test ran and passed.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        ADD_FAILURE() << "the run as nobody failed:\n" << output.toStdString();
    else if (!output.contains("[  PASSED  ] 1 test"))
        ADD_FAILURE() << "the run as nobody ran no test:\n" << output.toStdString();
    return true;
}
