#pragma once
// A thin layer over the SQLite C API for the instrument's project databases.
//
// A connection opens an existing file read-write and never creates one; it is
// closed when the object goes, on every path. Statements are prepared from
// UTF-8 text and take positional parameters from 1. A file that another
// program holds is retried here (10 ms pause, 8 tries in all) so that callers
// only ever see the final outcome. Every failure of the engine arrives as an
// `ESQLiteError` carrying SQLite's extended result code and its message.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace qv {

// A failure reported by the database engine.
class ESQLiteError : public std::runtime_error {
public:
    // what(): `context` (when given) followed by "<file>: <message> (SQLite code <n>)".
    ESQLiteError(int extendedCode, std::string engineMessage, const std::string& file,
                 const std::string& context = {});

    int ExtendedCode() const { return m_extendedCode; }
    // The primary result code (SQLITE_BUSY for SQLITE_BUSY_SNAPSHOT and so on).
    int PrimaryCode() const { return m_extendedCode & 0xFF; }
    const std::string& EngineMessage() const { return m_engineMessage; }
    // "<message> (SQLite code <n>)", the engine's words without the file.
    std::string Detail() const;
    // The file is no SQLite database, or lacks a table or column that a
    // statement names: it holds something else than the caller expects.
    bool IsForeignFile() const;

private:
    int m_extendedCode;
    std::string m_engineMessage;
};

// The database file to open does not exist: "Database file <path> is missing".
class EDatabaseMissing : public std::runtime_error {
public:
    explicit EDatabaseMissing(const std::string& path);
};

// Tries per statement while the file is busy or locked, and the pause between them.
inline constexpr int kSQLiteBusyTries = 8;
inline constexpr int kSQLiteBusyPauseMs = 10;

class TSQLiteConnection;

// A prepared statement; finalized when the object goes. It must not outlive
// its connection.
class TSQLiteStatement {
public:
    TSQLiteStatement(TSQLiteStatement&& other) noexcept;
    TSQLiteStatement& operator=(TSQLiteStatement&& other) noexcept;
    TSQLiteStatement(const TSQLiteStatement&) = delete;
    TSQLiteStatement& operator=(const TSQLiteStatement&) = delete;
    ~TSQLiteStatement();

    // Parameters by position from 1. Text is copied by the engine.
    TSQLiteStatement& Bind(int index, int value);
    TSQLiteStatement& Bind(int index, std::int64_t value);
    TSQLiteStatement& Bind(int index, double value);
    TSQLiteStatement& Bind(int index, std::string_view value);
    TSQLiteStatement& Bind(int index, const char* value) { return Bind(index, std::string_view(value)); }
    TSQLiteStatement& Bind(int index, const std::string& value) { return Bind(index, std::string_view(value)); }
    TSQLiteStatement& BindNull(int index);
    // Binds the arguments to parameters 1, 2, ... in order.
    template <class... Args>
    TSQLiteStatement& BindAll(const Args&... args)
    {
        int index = 0;
        (Bind(++index, args), ...);
        return *this;
    }

    // Runs the statement to its next row: true when a row is ready, false
    // when the statement is done. Throws `ESQLiteError` on failure.
    bool Step();
    // Steps until the statement is done, ignoring rows.
    void Run();
    // Makes the statement ready to run again; bindings are kept.
    void Reset();
    void ClearBindings();

    // Columns of the current row, by index from 0. NULL reads as 0 or "";
    // a number beyond the range of int reads as the nearest int.
    int ColumnCount() const;
    bool IsNull(int column) const;
    int ColumnInt(int column) const;
    std::int64_t ColumnInt64(int column) const;
    double ColumnDouble(int column) const;
    std::string ColumnText(int column) const;
    std::string_view ColumnTextView(int column) const;  // valid until the next step
    // The engine's storage class of the column (SQLITE_INTEGER, SQLITE_FLOAT, ...).
    int ColumnType(int column) const;

    sqlite3_stmt* Handle() const { return m_stmt; }

private:
    friend class TSQLiteConnection;
    TSQLiteStatement(const TSQLiteConnection& connection, sqlite3_stmt* stmt);
    void Check(int rc) const;

    const TSQLiteConnection* m_connection;
    sqlite3_stmt* m_stmt;
    bool m_rowsDelivered = false;
};

class TSQLiteConnection {
public:
    // Opens `path`, which must exist (else `EDatabaseMissing`), for reading
    // and writing.
    explicit TSQLiteConnection(const std::filesystem::path& path);
    ~TSQLiteConnection();
    TSQLiteConnection(const TSQLiteConnection&) = delete;
    TSQLiteConnection& operator=(const TSQLiteConnection&) = delete;

    // One statement; text after it other than blanks and ";" is refused.
    TSQLiteStatement Prepare(std::string_view sql) const;
    // Prepares and runs one statement that returns no rows worth reading.
    void Exec(std::string_view sql) const;
    // The first column of the first row as an integer; nothing without a row.
    std::optional<std::int64_t> QueryInt(std::string_view sql) const;

    std::int64_t LastInsertRowId() const;
    // True when the engine opened the file read-only (write-protected file).
    bool IsReadOnly() const;

    const std::string& Path() const { return m_path; }
    sqlite3* Handle() const { return m_db; }

    // Throws an `ESQLiteError` for `rc` with this connection's message.
    [[noreturn]] void Fail(int rc, const std::string& context = {}) const;

private:
    std::string m_path;
    sqlite3* m_db = nullptr;
};

// A savepoint on a connection: everything done after it is kept by `Release`
// and undone when the object goes without it (also by an exception).
class TSQLiteSavepoint {
public:
    TSQLiteSavepoint(const TSQLiteConnection& connection, std::string name);
    ~TSQLiteSavepoint();
    TSQLiteSavepoint(const TSQLiteSavepoint&) = delete;
    TSQLiteSavepoint& operator=(const TSQLiteSavepoint&) = delete;

    void Release();

private:
    const TSQLiteConnection& m_connection;
    std::string m_name;
    bool m_open = true;
};

// Sees the text of every statement prepared in this process while it lives
// (tests count statements with it). One at a time.
class ScopedSQLiteStatementObserver {
public:
    explicit ScopedSQLiteStatementObserver(std::function<void(std::string_view sql)> observer);
    ~ScopedSQLiteStatementObserver();
    ScopedSQLiteStatementObserver(const ScopedSQLiteStatementObserver&) = delete;
    ScopedSQLiteStatementObserver& operator=(const ScopedSQLiteStatementObserver&) = delete;

private:
    std::function<void(std::string_view)> m_previous;
};

}  // namespace qv
