/*
 * Exercises the SQLite wrapper on real files in temporary folders. TSQLiteConnection opens an
 * existing file and prepares TSQLiteStatement objects, which bind parameters by position and read
 * typed columns. Engine failures surface as ESQLiteError carrying the file name, the codes and the
 * engine message. OtherConnection uses the raw C API, so locks and committed data can be checked
 * from outside the wrapper. Further tests cover saturating integer reads, retries while the file
 * is busy or a table is locked, closing on scope exit also during unwinding, savepoints, and a
 * scoped observer of prepared SQL.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "controllers/Sqlite.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A raw second connection, as another program would hold the file.
class OtherConnection {
public:
    // SQLITE_OPEN_CREATE is added only when asked for, which MakeDatabase does, so the checks
    // elsewhere cannot create a file that is missing.
    explicit OtherConnection(const fs::path& path, bool create = false)
    {
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, flags, nullptr), SQLITE_OK);
    }
    // Closing releases this connection's locks, which FileIsFree and the tests rely on once the
    // object leaves scope.
    ~OtherConnection() { sqlite3_close(db); }
    // Returns the raw result code. Rows and error texts are discarded because the callback and
    // message pointer are null.
    int Exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

    sqlite3* db = nullptr;
};

// Row 2 has a NULL Value and row 3 a NULL Name, which the tests use to show NULL reading as 0 or
// empty text. Name is UNIQUE so the tests can raise constraint errors. The creating connection
// closes before the path is returned, so the file starts unlocked.
fs::path MakeDatabase()
{
    const fs::path file = test::makeTempFolder("sql") / "project.db";
    OtherConnection c(file, true);
    EXPECT_EQ(c.Exec("CREATE TABLE T(ID INTEGER PRIMARY KEY, Name TEXT UNIQUE, Value REAL);"
                     "INSERT INTO T VALUES (1, 'one', 1.5), (2, 'two', NULL), (3, NULL, 3);"),
              SQLITE_OK);
    return file;
}

// True when another connection can take the file's write lock at once.
bool FileIsFree(const fs::path& file)
{
    OtherConnection other(file);
    // No busy timeout is set on this connection, so BEGIN EXCLUSIVE fails at once if any other
    // connection holds a lock. The rollback then drops the lock if it was taken.
    const bool free = other.Exec("BEGIN EXCLUSIVE;") == SQLITE_OK;
    other.Exec("ROLLBACK;");
    return free;
}

TEST(SQLiteLayer, AMissingFileIsReportedAndNeverCreated)
{
    // The fresh folder contains no database. The constructor must throw, and the later check shows
    // the failed open did not create the file.
    const fs::path file = test::makeTempFolder("sql") / "project.db";
    try {
        TSQLiteConnection connection(file);
        FAIL() << "no exception";
    } catch (const EDatabaseMissing& e) {
        EXPECT_EQ(std::string(e.what()), "Database file " + file.string() + " is missing");
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST(SQLiteLayer, PositionalParametersAndColumns)
{
    const fs::path file = MakeDatabase();
    TSQLiteConnection connection(file);
    TSQLiteStatement stmt = connection.Prepare("SELECT ID, Name, Value FROM T WHERE ID >= ? AND ID <= ? ORDER BY ID");
    // BindAll fills parameters 1 and 2 in argument order, an int and an int64 here, so rows 2 and
    // 3 come back.
    stmt.BindAll(2, std::int64_t(3));
    ASSERT_TRUE(stmt.Step());
    EXPECT_EQ(stmt.ColumnInt(0), 2);
    EXPECT_EQ(stmt.ColumnText(1), "two");
    EXPECT_TRUE(stmt.IsNull(2));
    EXPECT_EQ(stmt.ColumnDouble(2), 0.0);  // NULL reads as 0
    ASSERT_TRUE(stmt.Step());
    EXPECT_EQ(stmt.ColumnText(1), "");     // and as empty text
    EXPECT_EQ(stmt.ColumnDouble(2), 3.0);
    EXPECT_FALSE(stmt.Step());

    // Run again with other bindings; text is bound, never spliced in.
    stmt.Reset();
    // Bind returns the statement, so calls chain. After Reset, the same prepared statement runs
    // again with the new values.
    stmt.Bind(1, 1).Bind(2, 1);
    ASSERT_TRUE(stmt.Step());
    EXPECT_EQ(stmt.ColumnText(1), "one");

    TSQLiteStatement byName = connection.Prepare("SELECT COUNT(*) FROM T WHERE Name = ?");
    // The quoted text is bound as one value. It matches no Name, so the count is 0 rather than
    // every row.
    byName.Bind(1, "one' OR '1'='1");
    ASSERT_TRUE(byName.Step());
    EXPECT_EQ(byName.ColumnInt(0), 0);

    EXPECT_EQ(connection.QueryInt("SELECT MAX(ID) FROM T"), 3);
    // One statement per call: a second one would silently go unrun.
    EXPECT_THROW(connection.Exec("DELETE FROM T; DELETE FROM T WHERE ID = 1"), ESQLiteError);
    // A trailing semicolon and whitespace after a single statement are accepted; only a second
    // statement is rejected.
    EXPECT_EQ(connection.QueryInt("SELECT COUNT(*) FROM T;  \n"), 3);
    // QueryInt gives nullopt when the query returns no row.
    EXPECT_EQ(connection.QueryInt("SELECT ID FROM T WHERE ID > 10"), std::nullopt);
}

TEST(SQLiteLayer, IntegersBeyondTheRangeOfIntSaturate)
{
    // The engine would keep the low 32 bits: 4294967297 would read as 1.
    const fs::path file = MakeDatabase();
    TSQLiteConnection connection(file);
    const struct {
        const char* sql;
        int expected;
    } cases[] = {
        {"4294967297", INT32_MAX},        {"-4294967297", INT32_MIN}, {"9223372036854775807", INT32_MAX},
        {"-9223372036854775808", INT32_MIN}, {"3e9", INT32_MAX},     {"-3e300", INT32_MIN},
        {"'99999999999'", INT32_MAX},      {"2147483647", INT32_MAX},  {"-2147483648", INT32_MIN},
        {"-7", -7},                        {"2.9", 2},                 {"NULL", 0},
    };
    for (const auto& c : cases) {
        TSQLiteStatement stmt = connection.Prepare(std::string("SELECT ") + c.sql);
        ASSERT_TRUE(stmt.Step());
        EXPECT_EQ(stmt.ColumnInt(0), c.expected) << c.sql;
    }
}

TEST(SQLiteLayer, EngineFailuresCarryTheExtendedCodeAndMessage)
{
    const fs::path file = MakeDatabase();
    TSQLiteConnection connection(file);
    struct Case {
        const char* sql;
        int code;
        const char* message;
    } cases[] = {
        {"SELECT Gone FROM T", SQLITE_ERROR, "no such column: Gone"},
        {"SELECT * FROM Missing", SQLITE_ERROR, "no such table: Missing"},
        {"INSERT INTO T(ID, Name) VALUES (9, 'one')", SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: T.Name"},
        {"INSERT INTO T(ID) VALUES (1)", SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: T.ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            connection.Exec(c.sql);
            ADD_FAILURE() << "no exception";
        } catch (const ESQLiteError& e) {
            // The two constraint cases share the primary code SQLITE_CONSTRAINT. Only ExtendedCode
            // tells them apart, while what() adds the file path to the engine message.
            EXPECT_EQ(e.ExtendedCode(), c.code);
            EXPECT_EQ(e.EngineMessage(), c.message);
            const std::string what = e.what();
            EXPECT_NE(what.find(file.string()), std::string::npos) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
    // The connection is still usable after a failure.
    EXPECT_EQ(connection.QueryInt("SELECT COUNT(*) FROM T"), 3);
}

TEST(SQLiteLayer, ConnectionIsClosedWhenItGoesAlsoAfterAFailure)
{
    const fs::path file = MakeDatabase();
    {
        TSQLiteConnection connection(file);
        TSQLiteStatement stmt = connection.Prepare("SELECT * FROM T");
        // The statement stays unfinished, so its shared lock lasts until the statement and the
        // connection are destroyed at the closing brace.
        ASSERT_TRUE(stmt.Step());  // a read in progress holds a shared lock
        EXPECT_FALSE(FileIsFree(file));
    }
    EXPECT_TRUE(FileIsFree(file));
    try {
        TSQLiteConnection connection(file);
        connection.Exec("BEGIN");
        connection.Exec("INSERT INTO T(ID) VALUES (7)");
        // ID 1 exists, so this throws while the transaction is open. Destroying the connection
        // during unwinding must close it, which also rolls back the insert of 7.
        connection.Exec("INSERT INTO T(ID) VALUES (1)");  // fails inside the open transaction
    } catch (const ESQLiteError&) {
    }
    EXPECT_TRUE(FileIsFree(file));
    OtherConnection check(file);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(check.db, "SELECT COUNT(*) FROM T", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 3);  // the unfinished transaction was rolled back
    sqlite3_finalize(stmt);
}

TEST(SQLiteLayer, ABusyFileIsRetriedThenFailsWithTheBusyCode)
{
    const fs::path file = MakeDatabase();
    OtherConnection holder(file);
    // The exclusive lock stays held, so every attempt by the wrapper finds the file busy.
    ASSERT_EQ(holder.Exec("BEGIN EXCLUSIVE;"), SQLITE_OK);
    TSQLiteConnection connection(file);
    const auto start = std::chrono::steady_clock::now();
    try {
        connection.QueryInt("SELECT COUNT(*) FROM T");
        FAIL() << "no exception";
    } catch (const ESQLiteError& e) {
        EXPECT_EQ(e.PrimaryCode(), SQLITE_BUSY);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Between kSQLiteBusyTries attempts there are one fewer pauses, which gives the lower bound.
    // The one-second upper bound keeps the retries short.
    EXPECT_GE(elapsed, std::chrono::milliseconds((kSQLiteBusyTries - 1) * kSQLiteBusyPauseMs));
    EXPECT_LT(elapsed, std::chrono::seconds(1));

    // Released within the retries: the statement succeeds.
    holder.Exec("ROLLBACK;");
    // The same connection works once the lock is gone, so the failed query left no state behind.
    EXPECT_EQ(connection.QueryInt("SELECT COUNT(*) FROM T"), 3);
}

TEST(SQLiteLayer, ALockedTableIsRetriedThenFailsWithTheLockedCode)
{
    const fs::path file = MakeDatabase();
    TSQLiteConnection connection(file);
    TSQLiteStatement reader = connection.Prepare("SELECT * FROM T");
    ASSERT_TRUE(reader.Step());
    const auto start = std::chrono::steady_clock::now();
    try {
        // Dropping a table while the same connection is still reading from it gives SQLITE_LOCKED,
        // which is retried on the same schedule as SQLITE_BUSY.
        connection.Exec("DROP TABLE T");  // the table is in use by `reader`
        FAIL() << "no exception";
    } catch (const ESQLiteError& e) {
        EXPECT_EQ(e.PrimaryCode(), SQLITE_LOCKED);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds((kSQLiteBusyTries - 1) * kSQLiteBusyPauseMs));
}

TEST(SQLiteLayer, SavepointKeepsOnReleaseAndUndoesOtherwise)
{
    const fs::path file = MakeDatabase();
    TSQLiteConnection connection(file);
    {
        // A savepoint destroyed without Release undoes its work, here the DELETE.
        TSQLiteSavepoint sp(connection, "undone");
        connection.Exec("DELETE FROM T");
    }
    EXPECT_EQ(connection.QueryInt("SELECT COUNT(*) FROM T"), 3);
    try {
        TSQLiteSavepoint sp(connection, "failing");
        connection.Exec("DELETE FROM T WHERE ID = 1");
        // The name 'two' is taken, so this throws before Release, and the earlier delete of ID 1
        // is undone as well.
        connection.Exec("INSERT INTO T(ID, Name) VALUES (8, 'two')");
        sp.Release();
    } catch (const ESQLiteError&) {
    }
    EXPECT_EQ(connection.QueryInt("SELECT COUNT(*) FROM T"), 3);
    {
        TSQLiteSavepoint sp(connection, "kept");
        connection.Exec("DELETE FROM T WHERE ID = 3");
        sp.Release();
    }
    EXPECT_EQ(connection.QueryInt("SELECT COUNT(*) FROM T"), 2);
    // After the last release the connection is back in autocommit mode, so no savepoint was left
    // open.
    EXPECT_FALSE(sqlite3_get_autocommit(connection.Handle()) == 0);
}

TEST(SQLiteLayer, ObserverSeesEveryPreparedStatement)
{
    const fs::path file = MakeDatabase();
    std::vector<std::string> seen;
    {
        // The observer receives each statement's SQL as written, only while it is in scope; the
        // connection made afterwards is not observed, so "SELECT 3" is missing.
        ScopedSQLiteStatementObserver observer([&](std::string_view sql) { seen.emplace_back(sql); });
        TSQLiteConnection connection(file);
        connection.QueryInt("SELECT 1");
        connection.Exec("SELECT 2");
    }
    TSQLiteConnection connection(file);
    connection.QueryInt("SELECT 3");
    EXPECT_EQ(seen, (std::vector<std::string>{"SELECT 1", "SELECT 2"}));
}

}  // namespace
}  // namespace qv
