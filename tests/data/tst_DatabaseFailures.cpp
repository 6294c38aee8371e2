// A damaged, locked, full or read-only database, or a file that is no Kelvara database: the cause
// is named, nothing is half-written, and a damaged file is written no more.
#include "DataSet.h"
#include "Database.h"
#include "ReadingStore.h"
#include "TestDatabase.h"
#include "UCommon.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs work in a child process as a user who may not write the file (nobody, when the test runs
// as root, for whom file modes stop nothing) and returns the text it gave back; nothing when the
// child cannot become that user.
std::optional<QString> asUnprivileged(const std::function<QString()> &work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        const QByteArray text = work().toUtf8();
        const bool written = ::write(channel[1], text.constData(), size_t(text.size())) == text.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(channel[1]);
    QByteArray text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return QString::fromUtf8(text);
}

// A reading through the store (0) or a row posted by a query object (1): what came of it.
QString tryWrite(int write)
{
    try {
        if (write == 0) {
            TKelvaraMg mg;
            ReadingStore store(mg);
            return store.store(QStringLiteral("A1"), 20, QDate(2001, 1, 1)) ? QStringLiteral("stored")
                                                                              : QStringLiteral("refused");
        }
        DataSet sorts;
        sorts.setConnectionName(Database::mainConnectionName());
        sorts.setSql(QStringLiteral("select * from MeterSort"));
        sorts.setUpdateTable(QStringLiteral("MeterSort"), { QStringLiteral("MeterSortID") });
        sorts.open();
        sorts.append();
        sorts.setValue(QStringLiteral("MeterSortName"), QStringLiteral("气表"));
        sorts.post();
        return QStringLiteral("posted");
    } catch (const DatabaseError &e) {
        return e.operatorText();
    }
}

}

class TstDatabaseFailures : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void damagedFileIsWrittenNoMore();
    void textFileIsNoKelvaraDatabase();
    void lockedByAnotherProgram();
    void earlierVersionOpenedWhileLocked();
    void fullDatabaseKeepsNothingHalfWritten();
    void readOnlyFile_data();
    void readOnlyFile();
    void writableAgainAfterARefusedWrite();
    void causesInWords_data();
    void causesInWords();
    void serverNotReached_data();
    void serverNotReached();
    void connectionLostMidSession();

private:
    static QByteArray digest(const QString &file);
};

void TstDatabaseFailures::cleanup()
{
    Database::setBusyTimeout(5000);
}

QByteArray TstDatabaseFailures::digest(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void TstDatabaseFailures::damagedFileIsWrittenNoMore()
{
    if (TestDatabase::onServer())
        QSKIP("a file's failure");
    TestDatabase t;
    t.addOneMeter(3000);
    Database::closeConnection();            // checkpoints the WAL into the file
    // Keep the first page (the schema) and scramble the table pages behind it.
    QFile f(t.path());
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    QVERIFY(size > 16 * 4096);
    f.seek(4 * 4096);
    QByteArray junk(int(size - 5 * 4096), '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 131 + 7) & 0xff);
    f.write(junk);
    f.close();

    QVERIFY(!Database::isDamaged());
    try {
        scalar(t.db(), QStringLiteral("SELECT sum(TakeNumber) FROM TakeMeter"));
        QFAIL("a damaged table was read");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.kind(), DatabaseError::Damaged);
        QCOMPARE(e.operatorText(), QStringLiteral("数据库文件已损坏！"));
        Database::markDamaged();
    }
    const QByteArray before = digest(t.path());
    // No write reaches the file any more, through a transaction or a single statement, even on a
    // connection opened again.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Transaction tx(t.db()));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, execSql(t.db(), QStringLiteral("INSERT INTO MeterSort (MeterSortName) VALUES ('x')")));
    Database::closeConnection();
    try {
        execSql(t.db(), QStringLiteral("DELETE FROM CnfgPara"));
        QFAIL("a damaged file was written");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.operatorText(), QStringLiteral("数据库文件已损坏！"));
    }
    Database::closeConnection();
    QCOMPARE(digest(t.path()), before);
    QVERIFY(!QFile::exists(t.path() + QStringLiteral("-wal")) || QFile(t.path() + QStringLiteral("-wal")).size() == 0);
}

void TstDatabaseFailures::textFileIsNoKelvaraDatabase()
{
    if (TestDatabase::onServer())
        QSKIP("a file's failure");
    TestDatabase t;
    Database::closeConnection();
    QFile f(t.path());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray("Kelvara readings, exported to text\n").repeated(200));
    f.close();
    QFile::remove(t.path() + QStringLiteral("-wal"));
    QFile::remove(t.path() + QStringLiteral("-shm"));
    const QByteArray before = digest(t.path());
    QStringList shown;
    SetMessageSink([&](const QString &text) { shown << text; });
    {
        TKelvaraMg mg;
        mg.RunQuery(QStringLiteral("select 1"));
        QVERIFY(!mg.FQuery->isActive());
    }
    SetMessageSink({});
    QCOMPARE(shown, QStringList{ QStringLiteral("不是 Kelvara 的数据库文件：") + t.path() });
    QVERIFY(!Database::isDamaged());
    QCOMPARE(digest(t.path()), before);
}

void TstDatabaseFailures::lockedByAnotherProgram()
{
    TestDatabase t;
    t.addOneMeter(1);
    Database::closeConnection();
    Database::setBusyTimeout(150);
    // Another program holds the write lock, or another clerk the meter, with a change of its own
    // under way.
    QSqlDatabase other = Database::open(t.path(), QStringLiteral("other"));
    if (TestDatabase::onServer()) {
        execSql(other, QStringLiteral("BEGIN"));
        execSql(other, QStringLiteral("SELECT MeterNO FROM Meter WHERE MeterNO = 'A1' FOR UPDATE"));
    } else {
        execSql(other, QStringLiteral("BEGIN EXCLUSIVE"));
    }
    execSql(other, QStringLiteral("INSERT INTO MeterSort (MeterSortName) VALUES ('电表')"));

    TKelvaraMg mg;
    ReadingStore store(mg);
    try {
        store.store(QStringLiteral("A1"), 5, QDate(2001, 1, 1), false);
        QFAIL("a reading was stored past another program's lock");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.kind(), DatabaseError::Locked);
        QCOMPARE(e.operatorText(), QStringLiteral("数据库正被其他程序使用，请稍后再试！"));
    }
    execSql(other, QStringLiteral("ROLLBACK"));
    other = QSqlDatabase();
    Database::close(QStringLiteral("other"));
    // Once the lock is gone the same reading goes in.
    QVERIFY(store.store(QStringLiteral("A1"), 5, QDate(2001, 1, 1), false));
    QCOMPARE(t.count(QStringLiteral("TakeMeter")), 2);
    QCOMPARE(t.count(QStringLiteral("MeterSort")), 1);
}

// A file of the previous version opened while another program writes to it is upgraded once the
// lock is gone: the readings typed, corrected and deleted in that session are stored.
void TstDatabaseFailures::earlierVersionOpenedWhileLocked()
{
    TestDatabase t;
    t.addOneMeter(1);
    t.makePreviousVersion();
    Database::setBusyTimeout(150);
    QSqlDatabase other = Database::open(t.path(), QStringLiteral("other"));
    if (TestDatabase::onServer()) {
        execSql(other, QStringLiteral("BEGIN"));
        execSql(other, QStringLiteral("UPDATE Meter SET Multiple = Multiple WHERE MeterNO = 'A1'"));
    } else {
        execSql(other, QStringLiteral("BEGIN IMMEDIATE"));
    }
    // The program starts meanwhile and reads.
    QCOMPARE(t.count(QStringLiteral("TakeMeter")), 1);
    execSql(other, QStringLiteral("ROLLBACK"));
    other = QSqlDatabase();
    Database::close(QStringLiteral("other"));

    TKelvaraMg mg;
    ReadingStore store(mg);
    try {
        QVERIFY(store.store(QStringLiteral("A1"), 5, QDate(2001, 1, 1), false));
        QCOMPARE(t.count(QStringLiteral("TakeMeter")), 2);
        // A slip corrected and a reading deleted in the same session.
        QVERIFY(store.store(QStringLiteral("A1"), 6, QDate(2001, 1, 1), true));
        QVERIFY(store.erase(QStringLiteral("A1"), QDate(2001, 1, 1)));
    } catch (const DatabaseError &e) {
        QFAIL(qPrintable(QStringLiteral("reading not stored: ") + e.operatorText()));
    }
    QCOMPARE(t.count(QStringLiteral("TakeMeter")), 1);
}

void TstDatabaseFailures::fullDatabaseKeepsNothingHalfWritten()
{
    if (TestDatabase::onServer())
        QSKIP("a file's failure");
    TestDatabase t;
    t.addOneMeter(10);
    const int pages = t.scalar(QStringLiteral("PRAGMA page_count")).toInt();
    execSql(t.db(), QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2));
    try {
        Transaction tx(t.db());
        for (int i = 0; i < 5000; ++i)
            t.addReading(QStringLiteral("A1"), QDate(2010, 1, 1).addDays(i), i, 1, yuan("0.5"), yuan("0"));
        tx.commit();
        QFAIL("the database never filled up");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.kind(), DatabaseError::Full);
        QCOMPARE(e.operatorText(), QStringLiteral("磁盘空间不足，数据没有保存！"));
    }
    QCOMPARE(t.count(QStringLiteral("TakeMeter")), 10);
    QCOMPARE(t.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

void TstDatabaseFailures::readOnlyFile_data()
{
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<int>("write");   // as tryWrite
    QTest::newRow("reading, file read-only") << true << 0;
    QTest::newRow("reading, file and folder read-only") << false << 0;
    QTest::newRow("posted row, file read-only") << true << 1;
    QTest::newRow("posted row, file and folder read-only") << false << 1;
}

// A file the user may not write: the write is refused with the cause in words and the file,
// its rows and its journal are as they were.
void TstDatabaseFailures::readOnlyFile()
{
    QFETCH(bool, folderWritable);
    QFETCH(int, write);
    if (TestDatabase::onServer())
        QSKIP("a file's failure");
    TestDatabase t;
    t.addOneMeter(10);
    Database::closeConnection();
    const QString folder = QFileInfo(t.path()).absolutePath();
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto enterable = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const auto writable = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    QVERIFY(QFile::setPermissions(t.dir(), readable | enterable | QFileDevice::WriteOwner));
    QVERIFY(QFile::setPermissions(folder, readable | enterable | (folderWritable ? writable : QFileDevice::WriteOwner)));
    QVERIFY(QFile::setPermissions(t.path(), readable));
    const QByteArray before = digest(t.path());

    const std::optional<QString> told = asUnprivileged([write] {
        // The child reads the file (where the folder lets SQLite keep its shared index) before it writes.
        QString rows = QStringLiteral("-");
        try {
            rows = scalar(Database::connection(), QStringLiteral("select count(*) from TakeMeter")).toString();
        } catch (const DatabaseError &) {
        }
        return rows + u' ' + tryWrite(write);
    });
    if (!told)
        QSKIP("no user here who may not write the file");
    if (folderWritable)
        QCOMPARE(told->section(u' ', 0, 0), QStringLiteral("10"));
    QCOMPARE(told->section(u' ', 1), QStringLiteral("数据库文件是只读的，不能保存修改！"));
    QCOMPARE(digest(t.path()), before);
    QVERIFY(QFile(t.path() + QStringLiteral("-wal")).size() == 0);

    QVERIFY(QFile::setPermissions(t.path(), readable | QFileDevice::WriteOwner));
    QFile::remove(t.path() + QStringLiteral("-wal"));
    QFile::remove(t.path() + QStringLiteral("-shm"));
    QCOMPARE(t.count(QStringLiteral("TakeMeter")), 10);
    QCOMPARE(t.count(QStringLiteral("MeterSort")), 1);
}

// A refused write leaves -wal and -shm behind as read-only as the file was; once the file is
// writable again the next write goes through, with nobody deleting them by hand.
void TstDatabaseFailures::writableAgainAfterARefusedWrite()
{
    if (TestDatabase::onServer())
        QSKIP("a file's failure");
    TestDatabase t;
    t.addOneMeter(10);
    Database::closeConnection();
    // The folder and the file belong to the user the child becomes.
    const QString folder = QFileInfo(t.path()).absolutePath();
    QVERIFY(QFile::setPermissions(t.dir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                 | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    if (::geteuid() == 0)
        QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0
                && ::chown(QFile::encodeName(t.path()).constData(), 65534, 65534) == 0);

    const std::optional<QString> told = asUnprivileged([&t] {
        const QByteArray file = QFile::encodeName(t.path());
        ::chmod(file.constData(), 0400);
        const QString refused = tryWrite(0);
        Database::closeConnection();
        const bool leftBehind = QFile::exists(t.path() + QStringLiteral("-wal")) && QFile::exists(t.path() + QStringLiteral("-shm"));
        ::chmod(file.constData(), 0600);
        const QString stored = tryWrite(0);
        Database::closeConnection();
        return refused + u'|' + (leftBehind ? QStringLiteral("left behind") : QStringLiteral("nothing left")) + u'|' + stored;
    });
    if (!told)
        QSKIP("no user here who may not write the file");
    QCOMPARE(*told, QStringLiteral("数据库文件是只读的，不能保存修改！|left behind|stored"));
    QCOMPARE(t.count(QStringLiteral("TakeMeter")), 11);
}

void TstDatabaseFailures::causesInWords_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("namesCause");
    QTest::newRow("damaged") << int(DatabaseError::Damaged) << "数据库文件已损坏！" << true;
    QTest::newRow("locked") << int(DatabaseError::Locked) << "数据库正被其他程序使用，请稍后再试！" << true;
    QTest::newRow("read-only") << int(DatabaseError::ReadOnly) << "数据库文件是只读的，不能保存修改！" << true;
    QTest::newRow("full") << int(DatabaseError::Full) << "磁盘空间不足，数据没有保存！" << true;
    QTest::newRow("constraint") << int(DatabaseError::Constraint) << "UNIQUE constraint failed" << false;
    QTest::newRow("server") << int(DatabaseError::Connection) << "无法连接数据库服务器：UNIQUE constraint failed" << true;
    QTest::newRow("changed") << int(DatabaseError::Changed) << "该记录已被其他用户修改，请刷新后重试！" << true;
    QTest::newRow("deadlock") << int(DatabaseError::Retry) << "数据库正被其他程序使用，请稍后再试！" << true;
}

void TstDatabaseFailures::causesInWords()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, namesCause);
    TestDatabase t;
    const DatabaseError e(QStringLiteral("UNIQUE constraint failed"), DatabaseError::Kind(kind));
    QCOMPARE(e.operatorText(), text);
    QCOMPARE(e.namesCause(), namesCause);
}

void TstDatabaseFailures::serverNotReached_data()
{
    QTest::addColumn<QString>("setting");   // added to the test server's address
    QTest::addColumn<QString>("reason");    // a part of libpq's reason
    QTest::newRow("no server on the port") << "host=127.0.0.1 port=1" << "Connection refused";
    QTest::newRow("unknown user") << "user=nobody_here" << "nobody_here";
    QTest::newRow("unknown database") << "dbname=no_such_db" << "no_such_db";
}

// The operator is told the server's reason, never a secret, and the next action tries again.
void TstDatabaseFailures::serverNotReached()
{
    QFETCH(QString, setting);
    QFETCH(QString, reason);
    if (!TestDatabase::onServer())
        QSKIP("a server's failure");
    TestDatabase t;
    t.addOneMeter(1);
    Database::setPath(TestDatabase::serverAddress() + u' ' + setting);
    QStringList shown;
    SetMessageSink([&](const QString &text) { shown << text; });
    TKelvaraMg mg;
    mg.RunQuery(QStringLiteral("select count(*) from TakeMeter"));
    SetMessageSink({});
    QVERIFY(!mg.FQuery->isActive());
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(QStringLiteral("无法连接数据库服务器：")), qPrintable(shown.first()));
    QVERIFY2(shown.first().contains(reason), qPrintable(shown.first()));
    QVERIFY(!shown.first().contains(u'\n'));
    // An address holding a password is refused before anything is sent, and the password is
    // not shown.
    Database::setPath(TestDatabase::serverAddress() + QStringLiteral(" password=Geheim-42"));
    try {
        Database::connection();
        QFAIL("an address with a password was used");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.kind(), DatabaseError::Connection);
        QVERIFY(!e.operatorText().contains(QStringLiteral("Geheim")));
    }
    QVERIFY(!Database::displayName().contains(QStringLiteral("Geheim")));
    Database::setPath(QStringLiteral("postgresql://clerk:Geheim-42@127.0.0.1/kelvara"));
    QVERIFY(!Database::displayName().contains(QStringLiteral("Geheim")));
    // Back on the right address the same statement runs.
    Database::setPath(t.path());
    mg.RunQuery(QStringLiteral("select count(*) from TakeMeter"));
    QCOMPARE(mg.FQuery->value(0).toInt(), 1);
}

// The server ends the connection while a reading is being stored: the reading is told as not
// stored and is not, and the next action connects again and goes on.
void TstDatabaseFailures::connectionLostMidSession()
{
    if (!TestDatabase::onServer())
        QSKIP("a server's failure");
    TestDatabase t;
    t.addOneMeter(1);
    QSqlDatabase admin = Database::open(TestDatabase::serverAddress(), QStringLiteral("admin"), Database::OpenMode::Create);
    const QVariant pid = t.scalar(QStringLiteral("SELECT pg_backend_pid()"));
    try {
        Transaction tx(t.db());
        t.addReading(QStringLiteral("A1"), QDate(2001, 1, 1), 5, 4, yuan("2"), yuan("0"));
        QVERIFY(scalar(admin, QStringLiteral("SELECT pg_terminate_backend(?)"), { pid }).toBool());
        tx.commit();
        QFAIL("a commit on a lost connection succeeded");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.kind(), DatabaseError::Connection);
        QVERIFY2(e.operatorText().startsWith(QStringLiteral("无法连接数据库服务器：")), qPrintable(e.operatorText()));
    }
    admin = QSqlDatabase();
    Database::close(QStringLiteral("admin"));
    // The next action reconnects: the reading was never stored, and a save goes through.
    QCOMPARE(t.count(QStringLiteral("TakeMeter")), 1);
    QVERIFY(t.scalar(QStringLiteral("SELECT pg_backend_pid()")) != pid);
    TKelvaraMg mg;
    ReadingStore store(mg);
    QVERIFY(store.store(QStringLiteral("A1"), 5, QDate(2001, 1, 1)));
    QCOMPARE(t.count(QStringLiteral("TakeMeter")), 2);
}

QTEST_GUILESS_MAIN(TstDatabaseFailures)
#include "tst_DatabaseFailures.moc"
