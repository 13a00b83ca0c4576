// A real broadcast: two network namespaces joined by a veth pair, the
// simulator answering discovery in one, "z810ctl find" in the other sending
// to the subnet's broadcast address. Nothing leaves the two namespaces. The
// test is skipped where namespaces cannot be made (not root, no "ip").
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

bool Run(const QStringList &Args, QByteArray *Out = nullptr, int TimeoutMs = 10000)
{
    QProcess p;
    p.start(QStringLiteral("ip"), Args);
    if (!p.waitForFinished(TimeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (Out)
        *Out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class TwoNamespaces
{
public:
    TwoNamespaces()
    {
        const QString id = QString::number(::getpid());
        A = QStringLiteral("z810fa") + id;
        B = QStringLiteral("z810fb") + id;
        const QString va = QStringLiteral("zfa") + id, vb = QStringLiteral("zfb") + id;
        Made = Run({"netns", "add", A}) && Run({"netns", "add", B}) &&
               Run({"link", "add", va, "type", "veth", "peer", "name", vb}) &&
               Run({"link", "set", va, "netns", A}) && Run({"link", "set", vb, "netns", B}) &&
               Run({"-n", A, "addr", "add", "10.231.5.2/24", "dev", va}) &&
               Run({"-n", B, "addr", "add", "10.231.5.3/24", "dev", vb}) &&
               Run({"-n", A, "link", "set", va, "up"}) && Run({"-n", B, "link", "set", vb, "up"});
    }
    ~TwoNamespaces()
    {
        // Deleting a namespace removes its end of the veth pair, and so the pair.
        Run({"netns", "del", A});
        Run({"netns", "del", B});
    }
    bool Made = false;
    QString A, B;
};

TEST(FinderBroadcast, FindsTheSimulatorInAnotherNamespace)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        GTEST_SKIP() << "network namespaces need root and the ip command";
    TwoNamespaces ns;
    if (!ns.Made)
        GTEST_SKIP() << "network namespaces cannot be made here";

    QProcess sim;
    sim.start(QStringLiteral("ip"), {"netns", "exec", ns.A, QStringLiteral(Z810_BIN_DIR "/z810sim"),
                                     "--discovery", "0.0.0.0:2244", "--listen", "10.231.5.2:0",
                                     "--serial", "555"});
    ASSERT_TRUE(sim.waitForStarted());
    QByteArray printed;
    while (!printed.contains("discovery on") && sim.waitForReadyRead(5000))
        printed += sim.readAllStandardOutput();
    ASSERT_TRUE(printed.contains("discovery on 2244")) << printed.constData();

    QProcess find;
    find.start(QStringLiteral("ip"), {"netns", "exec", ns.B, QStringLiteral(Z810_BIN_DIR "/z810ctl"),
                                      "find", "--broadcast", "10.231.5.255", "--wait", "1"});
    ASSERT_TRUE(find.waitForFinished(20000));
    const QByteArray out = find.readAllStandardOutput();
    sim.terminate();
    sim.waitForFinished(3000);
    EXPECT_EQ(find.exitCode(), 0) << find.readAllStandardError().constData();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << out.constData();
    const QList<QByteArray> row = lines.at(1).split('\t');
    ASSERT_EQ(row.size(), 9);
    EXPECT_EQ(row.at(0), "10.231.5.2");
    EXPECT_EQ(row.at(3), "555");
}

} // namespace
