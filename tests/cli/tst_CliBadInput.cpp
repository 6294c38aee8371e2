// Every argument of kelvara-cli given what an operator or a script might pass: quotes,
// semicolons, SQL, texts at and beyond their limits, numbers beyond 32 and 64 bits, dates at the
// picker's limits and 29 February. Each is refused with a message or stored as typed; the file
// stays whole. A database the user may not write is refused with its cause; a file that is no
// Kelvara database is left exactly as it was; init leaves nothing after a failure.
#include "AutoBackup.h"
#include "CliRun.h"
#include "Database.h"
#include "Engine.h"
#include "Schema.h"
#include "SqliteFile.h"
#include "TestDatabase.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString tenChars = QStringLiteral("ABCDEFGHIJ");   // MeterNO holds at most 10
const QString fiftyChars = QString(50, u'车');          // WrokShopName holds at most 50
const QString sqlWorkshop = QStringLiteral("O'Brien\"; DROP TABLE Meter; --");

// Meters whose numbers need care, all with the example's prices: base 1000, maximum 9999.
void fill(TestDatabase &t)
{
    t.setUsingUnit(QStringLiteral("厂"), QStringLiteral("pw"));
    const qint64 shop = t.addWorkshop(QStringLiteral("装配车间"), 2, 1);
    t.addWorkshop(sqlWorkshop, 2, 1);
    t.addWorkshop(fiftyChars, 2, 1);
    const qint64 sort = t.addMeterSort(QStringLiteral("水表"));
    const qint64 price = t.addPrice(QStringLiteral("生产用水"), yuan("0.5"), yuan("0.8"), sort);
    for (const QString &number : { QStringLiteral("M1"), QStringLiteral("O'B;1"), QStringLiteral("\"Q\""),
                                   QStringLiteral("a%_\\"), tenChars }) {
        MeterSpec m;
        m.number = number;
        m.sort = sort;
        m.price = price;
        m.workshop = shop;
        m.baseNumber = 1000;
        m.maxBound = 9999;
        t.addMeter(m);
    }
}

// Every reading as "MeterID TakeTime TakeNumber".
QStringList storedRows(const QString &path)
{
    const QString name = QStringLiteral("bad-input-check");
    QStringList rows;
    {
        QSqlDatabase db = Database::open(path, name);
        QSqlQuery q = execSql(db, QStringLiteral("select MeterID, TakeTime, TakeNumber from TakeMeter "
                                                 "order by MeterID, TakeTime"));
        while (q.next())
            rows << q.value(0).toString() + u' ' + q.value(1).toString() + u' ' + q.value(2).toString();
    }
    Database::close(name);
    return rows;
}

// integrity_check and the number of rows of each master table, as one line.
QString fileState(const QString &path)
{
    const QString name = QStringLiteral("bad-input-state");
    QString state;
    {
        QSqlDatabase db = Database::open(path, name);
        // A server checks its own pages.
        state = TestDatabase::onServer() ? QStringLiteral("ok")
                                         : scalar(db, QStringLiteral("PRAGMA integrity_check")).toString();
        for (const char *table : { "CnfgPara", "Workshop", "MeterSort", "Price", "Meter" })
            state += QStringLiteral(" %1:%2").arg(QLatin1String(table))
                         .arg(scalar(db, QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt());
    }
    Database::close(name);
    return state;
}

QByteArray digest(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}

class TstCliBadInput : public QObject
{
    Q_OBJECT
private slots:
    void arguments_data();
    void arguments();
    void databaseArgument_data();
    void databaseArgument();
    void readOnlyDatabase_data();
    void readOnlyDatabase();
    void serverAddress_data();
    void serverAddress();
    void foreignFiles_data();
    void foreignFiles();
    void initLeavesNothingBehind_data();
    void initLeavesNothingBehind();
    void restoreOfAReadOnlyDatabaseInUse();
};

// In args, @db is the database and @csv a file holding csv (its name has quotes and a semicolon); err ending in "…" is compared as a prefix.
void TstCliBadInput::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QStringList>("stored");   // readings added, "MeterID TakeTime TakeNumber"

    const QStringList read = { "--database", "@db", "read", "--date", "2005-03-08" };
    const QString badCounter =
        QStringLiteral("kelvara-cli: counter value \"%1\" is not a whole number from -2147483648 to 2147483647\n");
    const QString badDate = QStringLiteral("kelvara-cli: reading date \"%1\" is not a date written YYYY-MM-DD\n");
    const QString notFound = QStringLiteral("编号为 %1 的表不存在或没有设置执行单价！\n");
    const QString readUsage = QStringLiteral(
        "usage: kelvara-cli [--database FILE|URI] read [--date YYYY-MM-DD] [--replace] [--rollover] [--strict] METER COUNTER\n");
    const QStringList none;

    // Meter numbers.
    QTest::newRow("read: apostrophe and semicolon, registered") << read + QStringList{ "O'B;1", "1005" } << QByteArray() << 0
                                                                << QString() << QStringList{ "O'B;1 2005-03-08 1005" };
    QTest::newRow("read: double quotes, registered") << read + QStringList{ "\"q\"", "1005" } << QByteArray() << 0 << QString()
                                                     << QStringList{ "\"Q\" 2005-03-08 1005" };
    QTest::newRow("read: LIKE wildcards, registered") << read + QStringList{ "a%_\\", "1005" } << QByteArray() << 0 << QString()
                                                      << QStringList{ "a%_\\ 2005-03-08 1005" };
    QTest::newRow("read: wildcards match only themselves") << read + QStringList{ "a__\\", "1005" } << QByteArray() << 1
                                                           << notFound.arg("a__\\") << none;
    QTest::newRow("read: apostrophe, unregistered") << read + QStringList{ "M1'", "1005" } << QByteArray() << 1
                                                    << notFound.arg("M1'") << none;
    QTest::newRow("read: always-true condition") << read + QStringList{ "x' OR '1'='1", "1005" } << QByteArray() << 1
                                                 << notFound.arg("x' OR '1'='1") << none;
    QTest::newRow("read: statement after a semicolon") << read + QStringList{ "M1'; DROP TABLE TakeMeter; --", "1005" }
                                                       << QByteArray() << 1
                                                       << notFound.arg("M1'; DROP TABLE TakeMeter; --") << none;
    QTest::newRow("read: number at its length limit") << read + QStringList{ tenChars, "1005" } << QByteArray() << 0
                                                      << QString() << QStringList{ tenChars + " 2005-03-08 1005" };
    QTest::newRow("read: number beyond its length limit") << read + QStringList{ tenChars + "K", "1005" } << QByteArray() << 1
                                                          << notFound.arg(tenChars + "K") << none;
    QTest::newRow("read: number of 10,000 characters") << read + QStringList{ QString(10000, u'M'), "1005" } << QByteArray()
                                                       << 1 << notFound.arg(QString(10000, u'M')) << none;
    QTest::newRow("read: empty number") << read + QStringList{ "", "1005" } << QByteArray() << 2 << readUsage << none;
    QTest::newRow("read: number looking like an option") << read + QStringList{ "--M1", "1005" } << QByteArray() << 2
                                                         << readUsage << none;
    QTest::newRow("read: option end, then a dash number") << read + QStringList{ "--", "-M1", "1005" } << QByteArray() << 1
                                                          << notFound.arg("-M1") << none;

    // Counter values.
    QTest::newRow("read: largest 32-bit counter") << read + QStringList{ "M1", "2147483647" } << QByteArray() << 1
                                                  << "抄表数大于表的最大计数范围：9999\n" << none;
    QTest::newRow("read: counter at the maximum count") << read + QStringList{ "M1", "9999" } << QByteArray() << 0 << QString()
                                                        << QStringList{ "M1 2005-03-08 9999" };
    QTest::newRow("read: one beyond 32 bits") << read + QStringList{ "M1", "2147483648" } << QByteArray() << 2
                                              << badCounter.arg("2147483648") << none;
    QTest::newRow("read: largest 64-bit") << read + QStringList{ "M1", "9223372036854775807" } << QByteArray() << 2
                                          << badCounter.arg("9223372036854775807") << none;
    QTest::newRow("read: one beyond 64 bits") << read + QStringList{ "M1", "9223372036854775808" } << QByteArray() << 2
                                              << badCounter.arg("9223372036854775808") << none;
    QTest::newRow("read: 2^64 + 5 wraps to 5") << read + QStringList{ "M1", "18446744073709551621" } << QByteArray() << 2
                                              << badCounter.arg("18446744073709551621") << none;
    QTest::newRow("read: negative") << read + QStringList{ "M1", "-1" } << QByteArray() << 1 << "抄表数不能小于零！\n" << none;
    QTest::newRow("read: smallest 32-bit") << read + QStringList{ "M1", "-2147483648" } << QByteArray() << 1
                                           << "抄表数不能小于零！\n" << none;
    QTest::newRow("read: one below 32 bits") << read + QStringList{ "M1", "-2147483649" } << QByteArray() << 2
                                             << badCounter.arg("-2147483649") << none;
    QTest::newRow("read: smallest 64-bit") << read + QStringList{ "M1", "-9223372036854775808" } << QByteArray() << 2
                                           << badCounter.arg("-9223372036854775808") << none;
    QTest::newRow("read: letters") << read + QStringList{ "M1", "abc" } << QByteArray() << 2 << badCounter.arg("abc") << none;
    QTest::newRow("read: SQL as counter") << read + QStringList{ "M1", "1; DELETE FROM Meter" } << QByteArray() << 2
                                          << badCounter.arg("1; DELETE FROM Meter") << none;
    QTest::newRow("read: empty counter") << read + QStringList{ "M1", "" } << QByteArray() << 2 << badCounter.arg("") << none;
    QTest::newRow("read: counter missing") << read + QStringList{ "M1" } << QByteArray() << 2 << readUsage << none;

    // Dates.
    const QStringList readM1 = { "--database", "@db", "read", "M1", "1005", "--date" };
    QTest::newRow("read: picker's first day") << readM1 + QStringList{ "2000-01-01" } << QByteArray() << 0 << QString()
                                              << QStringList{ "M1 2000-01-01 1005" };
    QTest::newRow("read: picker's last day") << readM1 + QStringList{ "2050-12-31" } << QByteArray() << 0 << QString()
                                             << QStringList{ "M1 2050-12-31 1005" };
    QTest::newRow("read: 29 February, leap year") << readM1 + QStringList{ "2024-02-29" } << QByteArray() << 0 << QString()
                                                  << QStringList{ "M1 2024-02-29 1005" };
    QTest::newRow("read: 29 February, common year") << readM1 + QStringList{ "2023-02-29" } << QByteArray() << 2
                                                    << badDate.arg("2023-02-29") << none;
    QTest::newRow("read: SQL after a date") << readM1 + QStringList{ "2005-03-08'; DROP TABLE TakeMeter; --" } << QByteArray()
                                            << 2 << badDate.arg("2005-03-08'; DROP TABLE TakeMeter; --") << none;
    QTest::newRow("read: empty date") << readM1 + QStringList{ "" } << QByteArray() << 2 << badDate.arg("") << none;
    QTest::newRow("read: date missing") << readM1 << QByteArray() << 2 << readUsage << none;

    // Import: the file's name and its lines.
    const QStringList import = { "--database", "@db", "import", "@csv" };
    QTest::newRow("import: quotes and semicolons stored as written")
        << import << QByteArray("\"O'B;1\",2000-01-01,1005\n\"\"\"Q\"\"\",2024-02-29,1006\nABCDEFGHIJ,2050-12-31,9999\n") << 0
        << QString() << QStringList{ "\"Q\" 2024-02-29 1006", "ABCDEFGHIJ 2050-12-31 9999", "O'B;1 2000-01-01 1005" };
    QTest::newRow("import: SQL in a line") << import << QByteArray("M1,2005-03-08,1005\nM1'; DELETE FROM Meter; --,2005-03-09,1\n")
                                           << 1
                                           << "kelvara-cli: line 2: " + notFound.arg("M1'; DELETE FROM Meter; --")
                                                  + "kelvara-cli: nothing stored\n"
                                           << none;
    QTest::newRow("import: number beyond its length limit") << import << QByteArray("ABCDEFGHIJK,2005-03-08,1005\n") << 1
                                                            << "kelvara-cli: line 1: " + notFound.arg("ABCDEFGHIJK")
                                                                   + "kelvara-cli: nothing stored\n"
                                                            << none;
    QTest::newRow("import: counter beyond 64 bits") << import << QByteArray("M1,2005-03-08,99999999999999999999\n") << 1
                                                    << "kelvara-cli: line 1: counter value \"99999999999999999999\" is not "
                                                       "a whole number from -2147483648 to 2147483647\nkelvara-cli: nothing stored\n"
                                                    << none;
    QTest::newRow("import: 29 February of a common year") << import << QByteArray("M1,2100-02-29,1005\n") << 1
                                                          << "kelvara-cli: line 1: reading date \"2100-02-29\" is not a date "
                                                             "written YYYY-MM-DD\nkelvara-cli: nothing stored\n"
                                                          << none;
    QTest::newRow("import: missing file") << QStringList{ "--database", "@db", "import", "@dir/none; it's.csv" } << QByteArray()
                                          << 2 << "kelvara-cli: cannot read @dir/none; it's.csv: …" << none;
    QTest::newRow("import: empty file name") << QStringList{ "--database", "@db", "import", "" } << QByteArray() << 2
                                             << "usage: kelvara-cli [--database FILE|URI] import …" << none;
    QTest::newRow("import: file name missing") << QStringList{ "--database", "@db", "import" } << QByteArray() << 2
                                               << "usage: kelvara-cli [--database FILE|URI] import …" << none;

    // Report.
    const QStringList summary = { "--database", "@db", "report", "summary", "--from", "2000-01-01", "--to", "2050-12-31" };
    const QStringList detail = { "--database", "@db", "report", "detail", "--from", "2000-01-01", "--to", "2050-12-31",
                                 "--workshop" };
    QTest::newRow("report: the picker's whole range") << summary << QByteArray() << 0 << QString() << none;
    QTest::newRow("report: workshop named with quotes and SQL") << detail + QStringList{ sqlWorkshop } << QByteArray() << 0
                                                                << QString() << none;
    QTest::newRow("report: workshop name at its length limit") << detail + QStringList{ fiftyChars } << QByteArray() << 0
                                                               << QString() << none;
    QTest::newRow("report: workshop name beyond its length limit")
        << detail + QStringList{ fiftyChars + u'车' } << QByteArray() << 1
        << "kelvara-cli: no workshop (level 2) is named \"" + fiftyChars + "车\"\n" << none;
    QTest::newRow("report: always-true workshop") << detail + QStringList{ "x' OR '1'='1" } << QByteArray() << 1
                                                  << "kelvara-cli: no workshop (level 2) is named \"x' OR '1'='1\"\n" << none;
    QTest::newRow("report: empty workshop") << detail + QStringList{ "" } << QByteArray() << 1
                                            << "kelvara-cli: no workshop (level 2) is named \"\"\n" << none;
    QTest::newRow("report: workshop value missing") << detail << QByteArray() << 2 << "kelvara-cli: --workshop needs a value\n…"
                                                    << none;
    const QStringList from = { "--database", "@db", "report", "summary", "--to", "2050-12-31", "--from" };
    const QString needDates = QStringLiteral("kelvara-cli: --from and --to need dates written YYYY-MM-DD\n…");
    QTest::newRow("report: 29 February, leap year") << from + QStringList{ "2024-02-29" } << QByteArray() << 0 << QString()
                                                    << none;
    QTest::newRow("report: 29 February, common year") << from + QStringList{ "2023-02-29" } << QByteArray() << 2 << needDates
                                                      << none;
    QTest::newRow("report: SQL after a date") << from + QStringList{ "2000-01-01#; DROP TABLE Meter" } << QByteArray() << 2
                                              << needDates << none;
    QTest::newRow("report: empty date") << from + QStringList{ "" } << QByteArray() << 2 << needDates << none;
    QTest::newRow("report: format with SQL") << summary + QStringList{ "--format", "csv'; --" } << QByteArray() << 2
                                             << "kelvara-cli: unknown format \"csv'; --\"\n…" << none;
    QTest::newRow("report: output named with quotes and semicolons")
        << summary + QStringList{ "--format", "csv", "--output", "@dir/it's; \"a\" report.csv" } << QByteArray() << 0
        << QString() << none;
    QTest::newRow("report: output in a missing folder") << summary + QStringList{ "--output", "@dir/none/r.txt" }
                                                        << QByteArray() << 3 << "kelvara-cli: cannot write @dir/none/r.txt: …"
                                                        << none;
    if (!TestDatabase::onServer())
        QTest::newRow("report: output named as the database itself") << summary + QStringList{ "--output", "@db" }
                                                                     << QByteArray() << 2 << "kelvara-cli: …" << none;
    if (!TestDatabase::onServer())
        QTest::newRow("report: unusual readings written over the database")
            << QStringList{ "--database", "@db", "report", "unusual", "--from", "2000-01-01", "--to", "2050-12-31",
                            "--output", "@db" } << QByteArray() << 2 << "kelvara-cli: …" << none;

    // Init on an existing file, with a stray option.
    QTest::newRow("init: existing file") << QStringList{ "--database", "@db", "init" } << QByteArray() << 1
                                         << "kelvara-cli: @db already exists; init never touches an existing file\n" << none;
    QTest::newRow("init: option with an apostrophe") << QStringList{ "--database", "@db", "init", "--demo'" } << QByteArray()
                                                     << 2 << "usage: kelvara-cli [--database FILE|URI] init [--demo]\n" << none;
}

// Each row runs on a fresh database with registered meters and no readings; afterwards the file
// is whole, the master tables unchanged, and exactly the expected readings were added.
void TstCliBadInput::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, csv);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(QStringList, stored);
    TestDatabase t;
    fill(t);
    Database::closeConnection();
    const QString state = fileState(t.path());

    const QString csvPath = t.dir() + QStringLiteral("/it's; \"a\" readings.csv");
    QFile f(csvPath);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(csv) == csv.size());
    f.close();
    for (QString &a : args) {
        if (a == u"@db")
            a = t.path();
        else if (a == u"@csv")
            a = csvPath;
        a.replace(QStringLiteral("@dir"), t.dir());
    }
    // A server's database holding the program's tables is refused by init for that.
    if (TestDatabase::onServer() && err.contains(QStringLiteral("init never touches")))
        err = QStringLiteral("kelvara-cli: @db already holds tables (cnfgpara, confirmedpass, meter, meterexchange, "
                             "metersort, price, takemeter, workshop); init only fills an empty database\n");
    err.replace(QStringLiteral("@db"), t.path()).replace(QStringLiteral("@dir"), t.dir());

    const Run r = runCli(args);
    if (err.endsWith(u'…'))
        QVERIFY2(r.err.startsWith(err.chopped(1)), qPrintable(r.err));
    else
        QCOMPARE(r.err, err);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(fileState(t.path()), state);
    stored.sort();
    QCOMPARE(storedRows(t.path()), stored);
}

void TstCliBadInput::databaseArgument_data()
{
    QTest::addColumn<QString>("database");   // in the test's folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    QTest::addColumn<bool>("created");
    const QString notAFile = QStringLiteral(
        "kelvara-cli: --database needs the name of a database file or a PostgreSQL address, not \"%1\"\n");
    QTest::newRow("quotes and semicolons") << "it's; \"new\".db" << 0 << QString() << true;
    QTest::newRow("SQL as a name") << "x'); DROP TABLE Meter; --.db" << 0 << QString() << true;
    QTest::newRow("Chinese name") << "水电 数据库.db" << 0 << QString() << true;
    QTest::newRow("empty") << "" << 2 << notAFile.arg("") << false;
    QTest::newRow("a folder") << "sub/" << 2 << notAFile.arg("@dir/sub/") << false;
    QTest::newRow("an existing folder") << "." << 3 << "kelvara-cli: 不是 Kelvara 的数据库文件：@dir/.\n" << false;
}

// Init creates exactly the file named, whatever its name holds; a name that is no file is refused.
void TstCliBadInput::databaseArgument()
{
    QFETCH(QString, database);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(bool, created);
    if (TestDatabase::onServer())
        QSKIP("names of files");
    QTemporaryDir dir;
    const QString path = database.isEmpty() ? QString() : dir.path() + u'/' + database;
    const Run r = runCli({ "--database", path, "init" });
    QCOMPARE(r.err, err.replace(QStringLiteral("@dir"), dir.path()));
    QCOMPARE(r.exitCode, exitCode);
    QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (created) {
        QCOMPARE(r.out, "created " + path + "\n");
        QCOMPARE(entries, QStringList{ database });
        QCOMPARE(fileState(path), QStringLiteral("ok CnfgPara:0 Workshop:0 MeterSort:0 Price:0 Meter:0"));
    } else {
        QCOMPARE(entries, QStringList());
        QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("?mode=rwc"))));
    }
}

void TstCliBadInput::readOnlyDatabase_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("folderWritable");
    for (bool writable : { true, false }) {
        const char *where = writable ? "file read-only" : "file and folder read-only";
        QTest::addRow("%s: read", where) << QStringList{ "read", "--date", "2005-03-20", "M1", "1010" } << writable;
        QTest::addRow("%s: read correcting", where)
            << QStringList{ "read", "--replace", "--date", "2005-03-08", "M1", "1001" } << writable;
        QTest::addRow("%s: import", where) << QStringList{ "import", "@csv" } << writable;
    }
}

// A file the user may not write: the cause is named, exit status 3, and the file is unchanged.
// As root file modes do not stop writes, so the program runs as nobody.
void TstCliBadInput::readOnlyDatabase()
{
    QFETCH(QStringList, args);
    QFETCH(bool, folderWritable);
    if (TestDatabase::onServer())
        QSKIP("a file's permissions");
    QStringList prefix;
    if (::geteuid() == 0) {
        prefix = QStringList{ "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" };
        if (runCli({}, prefix).exitCode != 2)
            QSKIP("kelvara-cli cannot be run as nobody here");
    }
    TestDatabase t;
    fill(t);
    t.addReading(QStringLiteral("M1"), QDate(2005, 3, 8), 1005, 50, yuan("25"), yuan("0"));
    Database::closeConnection();
    const QString csvPath = t.dir() + QStringLiteral("/readings.csv");
    QFile f(csvPath);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("M1,2005-03-20,1010\nM1,2005-03-25,1020\n") > 0);
    f.close();
    const QString folder = QFileInfo(t.path()).absolutePath();
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto enterable = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const auto writable = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    QVERIFY(QFile::setPermissions(t.dir(), readable | enterable | QFileDevice::WriteOwner));
    QVERIFY(QFile::setPermissions(csvPath, readable));
    QVERIFY(QFile::setPermissions(folder, readable | enterable | (folderWritable ? writable : QFileDevice::WriteOwner)));
    QVERIFY(QFile::setPermissions(t.path(), readable));
    const QStringList before = storedRows(t.path());
    Database::close(QStringLiteral("bad-input-check"));
    QFile::remove(t.path() + QStringLiteral("-wal"));
    QFile::remove(t.path() + QStringLiteral("-shm"));
    const QByteArray unchanged = digest(t.path());

    args.replaceInStrings(QStringLiteral("@csv"), csvPath);
    const Run r = runCli(QStringList{ "--database", t.path() } + args, prefix);
    const QString cause = QStringLiteral("kelvara-cli: 数据库文件是只读的，不能保存修改！\n");
    QCOMPARE(r.err, args.first() == u"import" ? cause + "kelvara-cli: nothing stored\n" : cause);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(digest(t.path()), unchanged);
    QVERIFY(QFile(t.path() + QStringLiteral("-wal")).size() == 0);

    QVERIFY(QFile::setPermissions(t.path(), readable | QFileDevice::WriteOwner));
    QFile::remove(t.path() + QStringLiteral("-wal"));
    QFile::remove(t.path() + QStringLiteral("-shm"));
    QCOMPARE(storedRows(t.path()), before);
}

void TstCliBadInput::serverAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");   // a prefix
    QTest::newRow("password in a URI")
        << "postgresql://clerk:Geheim-42@127.0.0.1:1/kelvara" << 2
        << "kelvara-cli: --database postgresql://clerk:***@127.0.0.1:1/kelvara: the address holds a password";
    QTest::newRow("password setting") << "host=127.0.0.1 port=1 password='Geheim-42'" << 2
                                      << "kelvara-cli: --database host=127.0.0.1 port=1 password=***: the address holds a password";
    QTest::newRow("malformed URI") << "postgresql://[::1" << 2 << "kelvara-cli: --database postgresql://[::1: ";
    QTest::newRow("semicolon in a setting") << "host=127.0.0.1 options='-c a=1;b'" << 2
                                            << "kelvara-cli: --database host=127.0.0.1 options='-c a=1;b': the setting options holds a semicolon";
    QTest::newRow("no server there") << "postgresql://clerk@127.0.0.1:1/kelvara" << 3
                                     << "kelvara-cli: 无法连接数据库服务器：";
}

// A server address is checked before anything is sent, and no password ever shows.
void TstCliBadInput::serverAddress()
{
    QFETCH(QString, address);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    const Run r = runCli({ "--database", address, "read", "M1", "1005" });
    QVERIFY2(r.err.startsWith(err), qPrintable(r.err));
    QVERIFY(!r.err.contains(QStringLiteral("Geheim")));
    QVERIFY(r.err.endsWith(u'\n') && r.err.count(u'\n') == 1);
    QCOMPARE(r.exitCode, exitCode);
}

void TstCliBadInput::foreignFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");   // @file: the file
    const QString foreign = QStringLiteral("kelvara-cli: 不是 Kelvara 的数据库文件：@file\n");
    QTest::newRow("empty file") << "empty" << 3 << foreign;
    QTest::newRow("text file") << "text" << 3 << foreign;
    QTest::newRow("another program's SQLite file") << "other" << 3 << foreign;
    QTest::newRow("another program's SQLite file in WAL mode") << "other-wal" << 3 << foreign;
    QTest::newRow("SQLite file with two of Kelvara's tables") << "partial" << 3 << foreign;
    QTest::newRow("Kelvara's tables under another application id") << "other-id" << 3 << foreign;
    QTest::newRow("folder") << "folder" << 3 << foreign;
    // Accepted by its tables: the reading is refused only because the meter is unknown.
    QTest::newRow("older Kelvara file without application id") << "older" << 1
                                                                << "编号为 M1 的表不存在或没有设置执行单价！\n";
}

// A file that is not a Kelvara database is neither written nor copied, nor does anything appear
// beside it: kelvara-cli says what it is, a connection is refused, the daily copy skips it.
void TstCliBadInput::foreignFiles()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    if (TestDatabase::onServer())
        QSKIP("files of other programs");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("MDB/Kelvara.db"));
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    auto sqlite = [&](const QStringList &statements) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            for (const QString &sql : statements)
                QVERIFY2(QSqlQuery(db).exec(sql), qPrintable(sql));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("maker"));
    };
    QStringList kelvara = Engine::file().tableStatements() + Engine::file().indexStatements()
        + Engine::file().versionStatements();
    kelvara.removeLast();   // the application id
    QFile f(file);
    if (kind == u"folder") {
        QVERIFY(QDir().mkpath(file));
    } else if (kind == u"empty" || kind == u"text") {
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == u"text")
            f.write(QByteArray("meter,date,counter\nM1,2005-03-08,1005\n").repeated(100));
        f.close();
    } else if (kind == u"other" || kind == u"other-wal") {
        sqlite({ kind == u"other" ? "PRAGMA journal_mode = DELETE" : "PRAGMA journal_mode = WAL",
                 "CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)", "INSERT INTO notes (text) VALUES ('私人笔记')" });
    } else if (kind == u"partial") {
        sqlite({ "CREATE TABLE Meter (MeterNO TEXT)", "CREATE TABLE TakeMeter (MeterID TEXT)" });
    } else if (kind == u"other-id") {
        sqlite(kelvara + QStringList{ "PRAGMA application_id = 1234" });
    } else {
        sqlite(kelvara + QStringList{ "PRAGMA journal_mode = WAL" });
    }
    const QByteArray before = digest(file);
    const QStringList beside = QDir(QFileInfo(file).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const Run r = runCli({ "--database", file, "read", "--date", "2005-03-08", "M1", "1005" });
    QCOMPARE(r.err, err.replace(QStringLiteral("@file"), file));
    QCOMPARE(r.exitCode, exitCode);
    const AutoBackup::Result copied = AutoBackup::run(file, QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    try {
        Database::open(file, QStringLiteral("probe"));
        QVERIFY(kind == u"older");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.kind(), DatabaseError::Foreign);
        QCOMPARE(e.operatorText(), QStringLiteral("不是 Kelvara 的数据库文件：") + file);
    }
    Database::close(QStringLiteral("probe"));
    if (kind == u"older") {
        QVERIFY(!copied.written.isEmpty());
        return;
    }
    QCOMPARE(copied.written, QString());
    QCOMPARE(digest(file), before);
    QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), beside);
    if (kind == u"folder")
        QCOMPARE(QDir(file).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TstCliBadInput::initLeavesNothingBehind_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");   // @db: the database named
    QTest::addColumn<QStringList>("left");
    QTest::newRow("symbolic link to nothing") << "link" << 1
                                              << "kelvara-cli: @db is a symbolic link; init creates a new file only\n"
                                              << QStringList{ "Kelvara.db" };
    QTest::newRow("file size limit reached midway") << "full" << 3 << "kelvara-cli: disk I/O error\n" << QStringList{};
    // Another program's file that merely looks like a part an earlier version left stays.
    QTest::newRow("another program's partial download beside it") << "download" << 0 << QString()
                                                                 << QStringList{ "holiday-20240101-120000.db.part", "Kelvara.db" };
}

// Init either creates the whole database under its name or nothing at all, and never creates a
// file through a link.
void TstCliBadInput::initLeavesNothingBehind()
{
    QFETCH(QString, setting);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(QStringList, left);
    if (TestDatabase::onServer())
        QSKIP("files that init makes");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kelvara.db"));
    QStringList prefix;
    if (setting == u"link") {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere/target.db")), path));
    } else if (setting == u"download") {
        QFile download(dir.filePath(QStringLiteral("holiday-20240101-120000.db.part")));
        QVERIFY(download.open(QIODevice::WriteOnly) && download.write("half a film") > 0);
        download.close();
    } else {
        // Files beyond 16 KiB cannot be written, much as on a full disk.
        prefix = QStringList{ "bash", "-c", "trap '' XFSZ; ulimit -f 16; exec \"$@\"", "bash" };
    }
    const Run r = runCli({ "--database", path, "init", "--demo" }, prefix);
    QCOMPARE(r.err, err.replace(QStringLiteral("@db"), path));
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System), left);
}

// A database file its user may only read, open in a Kelvara program of that user: restore is
// refused as for any database in use, and the database is not called damaged. As root file modes
// do not stop writes, the program and the restore run as nobody.
void TstCliBadInput::restoreOfAReadOnlyDatabaseInUse()
{
    if (TestDatabase::onServer())
        QSKIP("a file's copies and restore");
    QStringList prefix;
    uid_t user = ::geteuid();
    gid_t group = ::getegid();
    if (user == 0) {
        prefix = QStringList{ "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" };
        if (runCli({}, prefix).exitCode != 2)
            QSKIP("kelvara-cli cannot be run as nobody here");
        user = group = 65534;
    }
    TestDatabase t;
    fill(t);
    const QString backup = t.dir() + QStringLiteral("/copy.db");
    {
        QSqlDatabase db = t.db();
        QVERIFY(!Database::backup(db, backup).damaged);
    }
    Database::closeConnection();
    const QString folder = QFileInfo(t.path()).absolutePath();
    for (const QString &file : { t.dir(), folder, t.path(), backup })
        QCOMPARE(::chown(QFile::encodeName(file).constData(), user, group), 0);
    QVERIFY(QFile::setPermissions(t.path(), QFileDevice::ReadOwner));

    // The user's program has the database open.
    int ready[2];
    int hold[2];
    QVERIFY(::pipe(ready) == 0 && ::pipe(hold) == 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(hold[1]);
        ::close(ready[0]);
        if (::setgid(group) != 0 || ::setuid(user) != 0)
            ::_exit(1);
        try {
            QSqlDatabase db = Database::open(t.path(), QStringLiteral("program"));
            scalar(db, QStringLiteral("SELECT count(*) FROM Meter"));
            char c = 'x';
            if (::write(ready[1], &c, 1) != 1 || ::read(hold[0], &c, 1) < 0)
                ::_exit(3);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    ::close(hold[0]);
    ::close(ready[1]);
    char c = 0;
    const bool opened = ::read(ready[0], &c, 1) == 1;
    const QByteArray before = digest(t.path());
    const Run r = opened ? runCli({ "--database", t.path(), "restore", backup }, prefix) : Run();
    ::close(hold[1]);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY2(opened, "the program could not open the read-only database");
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, "kelvara-cli: " + t.path()
                 + " is open in another program; close every Kelvara program and try again. Nothing was changed\n");
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(digest(t.path()), before);
}

QTEST_GUILESS_MAIN(TstCliBadInput)
#include "tst_CliBadInput.moc"
