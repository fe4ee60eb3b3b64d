// The kept register through its commands: the as-of fold, the import, the hash chain, refused
// files, a write killed halfway and two writers at once. The cases are tables of command lines
// on a register named REG, so that another backend can run the same tables with REG naming it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "command_line.h"
#include "csv.h"
#include "store.h"
#include "test_support.h"

using namespace dovrin;
using dovrin::testing::contents;
using dovrin::testing::writeFile;

namespace {

// Step i of a case runs at 10:00 + i minutes on 2026-06-01, local time (TZ=UTC here), so that a
// case can ask what was known at a moment between two steps.
LocalTime stepTime(int step) {
    return std::chrono::local_days{std::chrono::year{2026} / 6 / 1} + std::chrono::hours{10} +
           std::chrono::minutes{step};
}

struct Outcome {
    int status;
    QByteArray out;
    QByteArray err;
};

// The cases' tables run on a register file, or, when DOVRIN_TEST_REGISTRY gives a registry's
// address with USER for the role, on a registry: each case's REG is then a new holder of it,
// made by the owner (postgres) where a case makes its file with init, and named by its role.
const QString registryAddress = qEnvironmentVariable("DOVRIN_TEST_REGISTRY");
QString registryRole; // the holder of the case running on the registry

QString onRegistry(QString line) {
    if (registryRole.isEmpty())
        return line;
    const QString owner = QString(registryAddress).replace("USER", "postgres");
    if (line.startsWith("init REG --holder ")) // a registry's holders have names of their own
        return "registry add-holder " + owner + " " + registryRole + " --role " + registryRole;
    return line.replace("REG", QString(registryAddress).replace("USER", registryRole));
}

// One command line, its words split at blanks outside single quotes; REG, INV and DIR name the
// register, the inventory and the folder.
Outcome run(const QString& line, const QString& folder, int step) {
    std::vector<std::string> words;
    QString word;
    bool quoted = false, inWord = false;
    for (const QChar c : onRegistry(line) + ' ') {
        if (c == '\'') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord)
                words.push_back(QString(word)
                                    .replace("REG", folder + "/r.dovrin")
                                    .replace("INV", folder + "/inv.csv")
                                    .replace("DIR", folder)
                                    .toStdString());
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    const std::vector<std::string_view> views(words.begin(), words.end());
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = runRegister(views, in, out, err, false, stepTime(step));
    std::fclose(in);
    return {status, contents(out), contents(err)};
}

// "id@location id@location" of a run's output, or "kind:id" of an import's events.
QString digest(const QByteArray& csvText, bool plan) {
    const std::string copy = csvText.toStdString();
    csv::TextSource source(copy);
    csv::Reader reader(source);
    const auto header = reader.next();
    if (!header)
        return "<no CSV>";
    const std::vector<std::string> names(header->fields.begin(), header->fields.end());
    const auto column = [&](std::string_view name) {
        return static_cast<std::size_t>(std::ranges::find(names, name) - names.begin());
    };
    const std::size_t first = column(plan ? "kind" : "id");
    const std::size_t second = column(plan ? "id" : "location");
    QStringList items;
    while (const auto record = reader.next())
        if (first < record->fields.size() && second < record->fields.size())
            items << QString::fromStdString(std::string(record->fields[first])) +
                         (plan ? ":" : "@") +
                         QString::fromStdString(std::string(record->fields[second]));
    return items.join(' ');
}

const char* const received =
    "record REG receive --source A --on 2026-01-10 --by ann --radionuclide Co-60 "
    "--activity 3.7 --unit TBq --manufactured 2020-01-01 --location 'Lab 1'";

struct Database {
    sqlite3* db = nullptr;
    explicit Database(const QString& path) { sqlite3_open(path.toUtf8().constData(), &db); }
    ~Database() { sqlite3_close(db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    bool exec(const QByteArray& sql) const {
        return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    QByteArray text(const QByteArray& sql) const {
        sqlite3_stmt* statement = nullptr;
        QByteArray result;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return result;
    }
};

} // namespace

class TestRegisterStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        qputenv("TZ", "UTC");
        tzset();
    }

    // Each case: the commands (one per line, each a step of the clock); the last is checked.
    void commands_data() {
        QTest::addColumn<QString>("inventory");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected"); // digest of the last output; "*text" its stderr
        const QString inv = "id,radionuclide,activity,unit,manufactured,location,last_leak_test\n"
                            "A,Co-60,3.7,TBq,2020-01-01,Lab 1,2026-01-02\n"
                            "B,Cs-137,100,GBq,2019-03-02,Vault,\n";
        const QString init = "init REG --holder 'Acme Labs'";
        const QString import = "import REG INV --on 2026-01-10 --by ann --commit";

        // The as-of fold.
        QTest::newRow("received on the day is held that day")
            << "" << QStringList{init, received, "REG --as-of 2026-01-10"} << 0 << "A@Lab 1";
        QTest::newRow("not yet held the day before")
            << "" << QStringList{init, received, "REG --as-of 2026-01-09"} << 0 << "";
        QTest::newRow("a move counts from its day")
            << ""
            << QStringList{init, received,
                           "record REG move --source A --on 2026-02-01 --by bob --location Store",
                           "REG --as-of 2026-02-01"}
            << 0 << "A@Store";
        QTest::newRow("held the day before its disposal")
            << ""
            << QStringList{init, received,
                           "record REG dispose --source A --on 2026-03-01 --by bob --method return",
                           "REG --as-of 2026-02-28"}
            << 0 << "A@Lab 1";
        QTest::newRow("gone on the day of its disposal")
            << ""
            << QStringList{init, received,
                           "record REG dispose --source A --on 2026-03-01 --by bob --method return",
                           "REG --as-of 2026-03-01"}
            << 0 << "";
        QTest::newRow("lost, then recovered elsewhere")
            << ""
            << QStringList{init, received, "record REG lost --source A --on 2026-02-01 --by bob",
                           "record REG recovered --source A --on 2026-02-05 --by bob "
                           "--location Yard",
                           "REG --as-of 2026-02-05"}
            << 0 << "A@Yard";
        QTest::newRow("a late record of an earlier move")
            << ""
            << QStringList{init, received,
                           "record REG move --source A --on 2026-03-01 --by bob --location C",
                           "record REG move --source A --on 2026-02-01 --by bob --location B",
                           "REG --as-of 2026-02-15"}
            << 0 << "A@B";
        const QStringList corrected{
            init, received, "record REG move --source A --on 2026-02-01 --by bob --location Lab2",
            "record REG correct --source A --on 2026-02-03 --by cy --event 2 --location 'Lab 2' "
            "--reason typo"};
        QTest::newRow("a correction known")
            << "" << (corrected + QStringList{"REG --as-of 2026-02-01"}) << 0 << "A@Lab 2";
        QTest::newRow("a correction not yet known")
            << "" << (corrected + QStringList{"REG --as-of 2026-02-01 --known-at 2026-06-01T10:02"})
            << 0 << "A@Lab2";
        const QStringList voided{
            init, received, "record REG transfer --source A --on 2026-02-01 --by bob --to Beta",
            "record REG void --source A --on 2026-02-03 --by cy --event 2 --reason 'never sent'"};
        QTest::newRow("a void known")
            << "" << (voided + QStringList{"REG --as-of 2026-03-01"}) << 0 << "A@Lab 1";
        QTest::newRow("a void not yet known")
            << "" << (voided + QStringList{"REG --as-of 2026-03-01 --known-at 2026-06-01T10:02Z"})
            << 0 << "";
        QTest::newRow("a void cannot be voided")
            << ""
            << (voided + QStringList{"record REG void --source A --on 2026-02-04 --by cy "
                                     "--event 3 --reason x"})
            << 2 << "*a void cannot be voided";
        const QStringList tested{init, received,
                                 "record REG leak-test --source A --on 2026-02-01 --by bob "
                                 "--outcome pass --result-bq 12"};
        QTest::newRow("a leak test's result corrected")
            << ""
            << (tested + QStringList{"record REG correct --source A --on 2026-02-03 --by cy "
                                     "--event 2 --result-bq 120 --reason misread"})
            << 0 << "<no CSV>";
        QTest::newRow("a correction keeps to its event's fields")
            << ""
            << (tested + QStringList{"record REG correct --source A --on 2026-02-03 --by cy "
                                     "--event 2 --location Vault --reason misread"})
            << 2 << "*a leak-test, which has no location";
        const QStringList disposed{
            init, received, "record REG dispose --source A --on 2026-03-01 --by bob --method x"};
        QTest::newRow("a leak test on the day it is sent away")
            << ""
            << (disposed + QStringList{"record REG leak-test --source A --on 2026-03-01 --by bob"})
            << 0 << "<no CSV>";
        QTest::newRow("no move once it is gone")
            << ""
            << (disposed + QStringList{"record REG move --source A --on 2026-03-02 --by bob "
                                       "--location Vault"})
            << 2 << "*after the source's custody ended";
        QTest::newRow("no test before its receipt")
            << ""
            << QStringList{init, received,
                           "record REG leak-test --source A --on 2026-01-09 --by bob"}
            << 2 << "*before the source's receipt";
        QTest::newRow("a correction needs a reason")
            << ""
            << QStringList{init, received,
                           "record REG correct --source A --on 2026-02-03 --by cy --event 1 "
                           "--activity 3.8"}
            << 2 << "*needs a reason";
        QTest::newRow("a disposed source is not disposed again")
            << ""
            << QStringList{init, received,
                           "record REG dispose --source A --on 2026-03-01 --by bob --method m",
                           "record REG dispose --source A --on 2026-03-02 --by bob --method m"}
            << 2 << "*is not held";

        QTest::newRow("history of one source between two days, as known at a moment")
            << ""
            << QStringList{init,
                           received,
                           "record REG move --source A --on 2026-02-01 --by bob --location B",
                           "record REG move --source A --on 2026-03-01 --by bob --location C",
                           "record REG note --source A --on 2026-02-02 --by bob --text seen",
                           "history REG --source A --from 2026-02-01 --to 2026-02-28 "
                           "--known-at 2026-06-01T10:03"}
            << 0 << "move:A";

        // The import.
        QTest::newRow("import plans without recording")
            << inv
            << QStringList{init, "import REG INV --on 2026-01-10 --by ann",
                           "REG --as-of 2026-05-01"}
            << 0 << "";
        QTest::newRow("import records receipts")
            << inv << QStringList{init, import, "REG --as-of 2026-05-01"} << 0 << "A@Lab 1 B@Vault";
        QTest::newRow("the same file twice records nothing")
            << inv << QStringList{init, import, import} << 0 << "";
        QTest::newRow("an export imports with no events")
            << inv
            << QStringList{init, import, "export REG --as-of 2026-05-01 -o DIR/ex.csv",
                           "import REG DIR/ex.csv --on 2026-05-02 --by ann"}
            << 0 << "";
        QTest::newRow("a moved source, a later leak test, one absent")
            << inv
            << QStringList{init, import,
                           "!id,radionuclide,activity,unit,location,last_leak_test\nA,,,,Store,"
                           "2026-04-01\n",
                           "import REG INV --on 2026-05-01 --by ann"}
            << 0 << "move:A leak-test:A absent:B";
        QTest::newRow("empty cells change nothing")
            << inv
            << QStringList{init, import, "!id,radionuclide,activity,unit,location\nA,,,,\nB,,,,\n",
                           "import REG INV --on 2026-05-01 --by ann"}
            << 0 << "";
        QTest::newRow("a changed activity is a conflict")
            << inv
            << QStringList{init, import, "!id,radionuclide,activity,unit\nA,,3.8,\nB,,100,\n",
                           "import REG INV --on 2026-05-01 --by ann --commit"}
            << 1 << "conflict:A";
        QTest::newRow("a conflict with a reason is a correction")
            << inv
            << QStringList{init, import, "!id,radionuclide,activity,unit\nA,,3.8,\nB,,100,\n",
                           "import REG INV --on 2026-05-01 --by ann --commit --reason "
                           "certificate",
                           "history REG --source A"}
            << 0 << "receive:A correct:A";
        QTest::newRow("a unit from the header or the cell is kept as a unit column's")
            << "Sources at the lab\n\nSource ID,Isotope,Activity (mCi)\nA,Co-60,250\nB,Cs-137,2 "
               "Ci\n"
            << QStringList{init, import,
                           "!id,radionuclide,activity,unit\nA,Co-60,250,mCi\nB,Cs-137,2,Ci\n",
                           "import REG INV --on 2026-05-01 --by ann"}
            << 0 << "";
        QTest::newRow("an id twice refuses the file")
            << "id,radionuclide,activity,unit\nA,Co-60,1,GBq\nA,Co-60,1,GBq\n"
            << QStringList{init, import} << 2 << "*again on row 3";
        QTest::newRow("an id twice refuses the plan too")
            << "id,radionuclide,activity,unit\nA,Co-60,1,GBq\nA,Co-60,1,GBq\n"
            << QStringList{init, "import REG INV --on 2026-01-10 --by ann"} << 2
            << "*again on row 3";
        QTest::newRow("a row without an id refuses the file")
            << "id,radionuclide,activity,unit\nA,Co-60,1,GBq\n,Co-60,1,GBq\n"
            << QStringList{init, import} << 2 << "*row 3 has no id";
    }

    void commands() {
        QFETCH(QString, inventory);
        QFETCH(QStringList, lines);
        QFETCH(int, status);
        QFETCH(QString, expected);
        static int cases = 0;
        if (!registryAddress.isEmpty())
            // Roles belong to the whole server, and outlive a database made anew: a run's
            // own, so that the test can run again on the same server.
            registryRole = QStringLiteral("store_case_%1_%2")
                               .arg(QCoreApplication::applicationPid())
                               .arg(++cases);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        writeFile(folder.filePath("inv.csv"), inventory.toUtf8());
        Outcome outcome{};
        QString line;
        for (int step = 0; step < lines.size(); ++step) {
            line = lines[step];
            if (line.startsWith('!')) { // a new inventory for the steps after it
                writeFile(folder.filePath("inv.csv"), line.mid(1).toUtf8());
                continue;
            }
            outcome = run(line, folder.path(), step);
            if (step + 1 < lines.size())
                QVERIFY2(outcome.status != 2, qPrintable(line + ": " + outcome.err));
        }
        QVERIFY2(outcome.status == status,
                 qPrintable(QString::number(outcome.status) + " " + line + ": " + outcome.err));
        if (expected.startsWith('*')) {
            QVERIFY2(outcome.err.contains(expected.mid(1).toUtf8()), outcome.err.constData());
            if (status == 2)
                QCOMPARE(outcome.err.count('\n'), 1);
            return;
        }
        const bool plan = line.startsWith("import") || line.startsWith("history");
        QCOMPARE(digest(outcome.out, plan), expected);
    }

    // A report made again as known at a moment is the same, byte for byte, after a correction.
    void knownAtRepeatsAReport() {
        QTemporaryDir folder;
        const QString dir = folder.path();
        run("init REG --holder Acme", dir, 0);
        run(received, dir, 1);
        const Outcome before = run("REG --as-of 2026-02-01 --locations DIR/l1.csv", dir, 2);
        QCOMPARE(before.status, 0);
        run("record REG correct --source A --on 2026-02-02 --by cy --event 1 --activity 37 "
            "--unit GBq --reason certificate",
            dir, 3);
        const Outcome after = run("REG --as-of 2026-02-01", dir, 4);
        QVERIFY(after.out != before.out);
        const Outcome again = run(
            "REG --as-of 2026-02-01 --known-at 2026-06-01T10:02 --locations DIR/l2.csv", dir, 5);
        QCOMPARE(again.out, before.out);
        QCOMPARE(contents(folder.filePath("l2.csv")), contents(folder.filePath("l1.csv")));
        QCOMPARE(again.err, before.err); // with the register's last event and hash then
    }

    // The register as of a day gives what its export of that day gives as a file: results,
    // totals per location and summary, the register's last event apart.
    void sameAsItsExport() {
        QTemporaryDir folder;
        const QString dir = folder.path();
        writeFile(folder.filePath("inv.csv"),
                  "id,radionuclide,activity,unit,manufactured,location,last_leak_test,device\n"
                  "A,Co-60,3.7,TBq,2020-01-01,\"Lab 1, north\",2026-01-02,camera\n"
                  "B,Cs-137,100,GBq,03/02/2019,Vault,,\"gauge \"\"B\"\"\"\n"
                  "C,Xx-1,1,GBq,,Vault,,\n");
        run("init REG --holder Acme", dir, 0);
        QCOMPARE(run("import REG INV --on 2026-01-10 --by ann --commit", dir, 1).status, 0);
        run("record REG move --source B --on 2026-02-01 --by bob --location Store", dir, 2);
        QCOMPARE(run("export REG --as-of 2026-03-01 -o DIR/ex.csv", dir, 3).status, 0);
        const Outcome fromRegister =
            run("REG --as-of 2026-03-01 --nrc --locations DIR/l1.csv", dir, 4);
        const Outcome fromFile =
            run("DIR/ex.csv --as-of 2026-03-01 --nrc --locations DIR/l2.csv", dir, 4);
        QCOMPARE(fromRegister.status, 1); // C is an error row, as from the file
        QCOMPARE(fromRegister.out, fromFile.out);
        QCOMPARE(contents(folder.filePath("l1.csv")), contents(folder.filePath("l2.csv")));
        QVERIFY(fromRegister.err.startsWith(fromFile.err));
        QVERIFY(fromRegister.err.contains("register: last event 4, hash "));
    }

    // More rows than one insert or one block of the fold holds, their ids in no order: an id
    // twice is found though its first row is not yet inserted, and the as-of still gives what
    // its export gives, a quoted row among the others.
    void manyRows() {
        QTemporaryDir folder;
        const QString dir = folder.path();
        QByteArray rows = "id,radionuclide,activity,unit,location\n";
        for (int i = 1500; i > 0; --i)
            rows += "S" + QByteArray::number(i) + ",Co-60,1,GBq," +
                    (i == 700 ? "\"Lab 1, north\"" : "Vault") + "\n";
        writeFile(folder.filePath("inv.csv"), rows + "S1,Co-60,1,GBq,Vault\n");
        run("init REG --holder Acme", dir, 0);
        const Outcome twice = run("import REG INV --on 2026-01-10 --by ann --commit", dir, 1);
        QCOMPARE(twice.status, 2);
        QVERIFY2(twice.err.contains("id 'S1' again on row 1502"), twice.err.constData());
        writeFile(folder.filePath("inv.csv"), rows);
        QCOMPARE(run("import REG INV --on 2026-01-10 --by ann --commit", dir, 2).status, 0);
        QCOMPARE(run("export REG --as-of 2026-03-01 -o DIR/ex.csv", dir, 3).status, 0);
        const Outcome fromRegister = run("REG --as-of 2026-03-01", dir, 4);
        const Outcome fromFile = run("DIR/ex.csv --as-of 2026-03-01", dir, 4);
        QCOMPARE(fromRegister.status, 0);
        QCOMPARE(fromRegister.out, fromFile.out);
        QCOMPARE(fromRegister.out.count('\n'), 1501);
    }

    // Fields written by hand rather than by this program: any order, escapes, a name given
    // twice (the last value counts), a value past eight bytes; a name not ours, or a text cut
    // short, is refused by name.
    void fieldsWrittenByHand_data() {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("expected"); // id@location of the export; "*text" its stderr
        const QByteArray start = "{\"radionuclide\":\"Co-60\",\"activity\":\"1\",\"unit\":\"GBq\",";
        QTest::newRow("in no order, a quote and a comma")
            << QByteArray(
                   "{\"location\":\"Lab \\\"7\\\", north\",\"unit\":\"GBq\",\"activity\":\"1\","
                   "\"radionuclide\":\"Co-60\"}")
            << "A@Lab 1 B@Lab \"7\", north";
        QTest::newRow("a name escaped and given twice")
            << start + "\"location\":\"X\",\"loc\\u0061tion\":\"K\\u00e9\\nL\"}"
            << QString::fromUtf8("A@Lab 1 B@K\u00e9\nL");
        QTest::newRow("a backslash past eight bytes")
            << start + "\"location\":\"Basement \\\\ 12345678\"}"
            << "A@Lab 1 B@Basement \\ 12345678";
        QTest::newRow("a name not ours") << start + "\"locations\":\"X\"}"
                                         << "*event 2 has fields that cannot be read";
        QTest::newRow("cut short") << start + "\"location\":\"X}"
                                   << "*event 2 has fields that cannot be read";
    }
    void fieldsWrittenByHand() {
        QFETCH(QByteArray, fields);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        const QString dir = folder.path();
        run("init REG --holder Acme", dir, 0);
        run(received, dir, 1);
        {
            const Database db(folder.filePath("r.dovrin"));
            QVERIFY(db.exec("INSERT INTO journal (seq, source, kind, on_day, recorded_at, "
                            "recorded_by, fields, hash) VALUES (2, 'B', 'receive', '2026-01-10', "
                            "'2026-06-01T10:02:00Z', 'eve', '" +
                            fields + "', zeroblob(32))"));
        }
        const Outcome exported = run("export REG --as-of 2026-03-01 -o DIR/ex.csv", dir, 3);
        if (expected.startsWith('*')) {
            QCOMPARE(exported.status, 2);
            QVERIFY2(exported.err.contains(expected.mid(1).toUtf8()), exported.err.constData());
            return;
        }
        QCOMPARE(exported.status, 0);
        QCOMPARE(digest(contents(folder.filePath("ex.csv")), false), expected);
    }

    // An event changed behind the program's back, with the triggers dropped and made again, is
    // named by verify; the triggers refuse the change otherwise.
    void chain() {
        QTemporaryDir folder;
        const QString dir = folder.path();
        run("init REG --holder Acme", dir, 0);
        run(received, dir, 1);
        run("record REG move --source A --on 2026-02-01 --by bob --location Store", dir, 2);
        run("record REG move --source A --on 2026-02-02 --by bob --location Yard", dir, 3);
        const Outcome sound = run("verify REG", dir, 4);
        QCOMPARE(sound.status, 0);
        QVERIFY(sound.out.contains("last event 3"));
        {
            const Database db(folder.filePath("r.dovrin"));
            QVERIFY(!db.exec("UPDATE journal SET recorded_by = 'eve' WHERE seq = 2"));
            QVERIFY(!db.exec("DELETE FROM journal WHERE seq = 3"));
            const QByteArray update =
                db.text("SELECT sql FROM sqlite_schema WHERE name = 'journal_no_update'");
            QVERIFY(!update.isEmpty());
            QVERIFY(db.exec("DROP TRIGGER journal_no_update"));
            QVERIFY(db.exec("UPDATE journal SET recorded_by = 'eve' WHERE seq = 2"));
            QVERIFY(db.exec(update));
        }
        const Outcome changed = run("verify REG", dir, 5);
        QCOMPARE(changed.status, 1);
        QVERIFY2(changed.out.contains("event 2 does not match"), changed.out.constData());
    }

    // Refused, with one line and exit status 2, and left as it was.
    // A message names a registry without the password its connection may carry.
    void locationsShownWithoutPasswords_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a file") << "reg:1.dovrin"
                                << "'reg:1.dovrin'";
        QTest::newRow("a URI's user and password")
            << "postgresql://ann:s3cr%40t@db.example/registry"
            << "'postgresql://ann:***@db.example/registry'";
        QTest::newRow("a URI's parameter")
            << "postgres:///registry?host=/run/pg&password=s3cr&user=ann"
            << "'postgres:///registry?host=/run/pg&password=***&user=ann'";
        QTest::newRow("libpq's words, quoted")
            << "host=db dbname=registry password = 'a b\\'c' user=ann"
            << "'host=db dbname=registry password = *** user=ann'";
    }
    void locationsShownWithoutPasswords() {
        QFETCH(QString, location);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(store::shownLocation(location.toStdString())), shown);
    }

    void refusedFiles_data() {
        QTest::addColumn<QByteArray>("setup"); // SQL on a new SQLite file; "text:..." a file
        QTest::addColumn<QString>("reason");
        QTest::newRow("a text file") << QByteArray("text:id,radionuclide\n") << "not a register";
        QTest::newRow("an empty file") << QByteArray("text:") << "not a register";
        QTest::newRow("another program's database")
            << QByteArray("CREATE TABLE t (x)") << "not a register";
        QTest::newRow("a newer register")
            << QByteArray("REGISTER;PRAGMA user_version = 2") << "newer schema";
        QTest::newRow("a register with a foreign table")
            << QByteArray("REGISTER;CREATE TABLE extra (x)") << "'extra' differs";
        QTest::newRow("a register without its triggers")
            << QByteArray("REGISTER;DROP TRIGGER journal_no_delete") << "lacks part";
    }

    void refusedFiles() {
        QFETCH(QByteArray, setup);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QString dir = folder.path();
        const QString path = folder.filePath("r.dovrin");
        if (setup.startsWith("text:")) {
            writeFile(path, setup.mid(5));
        } else {
            if (setup.startsWith("REGISTER;")) {
                QCOMPARE(run("init REG --holder Acme", dir, 0).status, 0);
                setup = setup.mid(9);
            }
            const Database db(path);
            QVERIFY(db.exec(setup));
        }
        const QByteArray before = contents(path);
        QStringList lines{"verify REG", "history REG", received,
                          "import REG INV --on 2026-01-10 --by ann --commit"};
        if (!setup.startsWith("text:"))
            lines << "REG"; // a text file given as the inventory is read as one
        for (const QString& line : lines) {
            const Outcome outcome = run(line, dir, 1);
            QCOMPARE(outcome.status, 2);
            QVERIFY2(outcome.err.contains(reason.toUtf8()), outcome.err.constData());
            QCOMPARE(outcome.err.count('\n'), 1);
        }
        QCOMPARE(contents(path), before);
        QCOMPARE(run("init REG --holder Acme", dir, 2).status, 2); // never over a file
        QCOMPARE(contents(path), before);
    }

    // An import killed while it writes leaves the register as it was: the real program reads
    // its inventory from a pipe, which the test stops feeding once the write has begun.
    void killedImport() {
        QTemporaryDir folder;
        const QString dir = folder.path();
        QCOMPARE(run("init REG --holder Acme", dir, 0).status, 0);
        QCOMPARE(run(received, dir, 1).status, 0);
        const QByteArray head = run("verify REG", dir, 2).out;
        const QString pipe = folder.filePath("inv.csv");
        QCOMPARE(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
        QProcess child;
        child.start(DOVRIN_REGISTER, {"import", folder.filePath("r.dovrin"), pipe, "--on",
                                      "2026-01-10", "--by", "ann", "--commit"});
        QVERIFY(child.waitForStarted());
        QFile feed(pipe);
        QVERIFY(feed.open(QIODevice::WriteOnly)); // once the child opens it
        QByteArray rows = "id,radionuclide,activity,unit\n";
        for (int i = 0; i < 10000; ++i) // more than the reader's first block
            rows += "S" + QByteArray::number(i) + ",Co-60,1,GBq\n";
        feed.write(rows);
        feed.flush();
        const QString journal = folder.filePath("r.dovrin-journal");
        QTRY_VERIFY(QFile::exists(journal)); // the write has begun
        QCOMPARE(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        feed.close();
        const Outcome after = run("verify REG", dir, 3);
        QCOMPARE(after.status, 0);
        QCOMPARE(after.out, head);
        QCOMPARE(digest(run("REG --as-of 2026-02-01", dir, 4).out, false), QString("A@Lab 1"));
    }

    // Two people recording at once both land, one after the other, while a third holds the
    // register for a moment.
    void twoWriters() {
        QTemporaryDir folder;
        const QString dir = folder.path();
        const QString path = folder.filePath("r.dovrin");
        QCOMPARE(run("init REG --holder Acme", dir, 0).status, 0);
        QCOMPARE(run(received, dir, 1).status, 0);
        QProcess first, second;
        {
            const Database holder(path);
            QVERIFY(holder.exec("BEGIN IMMEDIATE"));
            for (auto [child, place] : {std::pair{&first, "North"}, std::pair{&second, "South"}}) {
                child->start(DOVRIN_REGISTER, {"record", path, "move", "--source", "A", "--on",
                                               "2026-02-01", "--by", "bob", "--location", place});
                QVERIFY(child->waitForStarted());
            }
            QVERIFY(holder.exec("COMMIT"));
        }
        for (QProcess* child : {&first, &second}) {
            QVERIFY(child->waitForFinished());
            QVERIFY2(child->exitCode() == 0, child->readAllStandardError().constData());
        }
        const Outcome verified = run("verify REG", dir, 2);
        QCOMPARE(verified.status, 0);
        QVERIFY(verified.out.contains("last event 3"));
    }
};

QTEST_GUILESS_MAIN(TestRegisterStore)
#include "tst_register_store.moc"
