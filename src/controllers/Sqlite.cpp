#include "controllers/Sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

namespace qv {

namespace {

std::function<void(std::string_view)>& StatementObserver()
{
    static std::function<void(std::string_view)> observer;
    return observer;
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(kSQLiteBusyPauseMs)); }

// The engine calls this while another connection holds the lock; `count` is
// the number of earlier calls for the same lock.
int BusyHandler(void*, int count)
{
    if (count >= kSQLiteBusyTries - 1)
        return 0;
    Pause();
    return 1;
}

std::string EngineDetail(int code, const std::string& message)
{
    return message + " (SQLite code " + std::to_string(code) + ")";
}

std::string Describe(int code, const std::string& message, const std::string& file, const std::string& context)
{
    std::string text = context;
    if (!text.empty())
        text += ' ';
    text += file + ": " + EngineDetail(code, message);
    return text;
}

}  // namespace

ESQLiteError::ESQLiteError(int extendedCode, std::string engineMessage, const std::string& file,
                           const std::string& context)
    : std::runtime_error(Describe(extendedCode, engineMessage, file, context)),
      m_extendedCode(extendedCode),
      m_engineMessage(std::move(engineMessage))
{
}

std::string ESQLiteError::Detail() const { return EngineDetail(m_extendedCode, m_engineMessage); }

bool ESQLiteError::IsForeignFile() const
{
    // The program's statements are fixed, so a plain SQL error means a missing table or column.
    return PrimaryCode() == SQLITE_NOTADB || PrimaryCode() == SQLITE_ERROR;
}

EDatabaseMissing::EDatabaseMissing(const std::string& path)
    : std::runtime_error("Database file " + path + " is missing")
{
}

// ---------------------------------------------------------------- statement

TSQLiteStatement::TSQLiteStatement(const TSQLiteConnection& connection, sqlite3_stmt* stmt)
    : m_connection(&connection), m_stmt(stmt)
{
}

TSQLiteStatement::TSQLiteStatement(TSQLiteStatement&& other) noexcept
    : m_connection(other.m_connection), m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_rowsDelivered(other.m_rowsDelivered)
{
}

TSQLiteStatement& TSQLiteStatement::operator=(TSQLiteStatement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_connection = other.m_connection;
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_rowsDelivered = other.m_rowsDelivered;
    }
    return *this;
}

TSQLiteStatement::~TSQLiteStatement() { sqlite3_finalize(m_stmt); }

void TSQLiteStatement::Check(int rc) const
{
    if (rc != SQLITE_OK)
        m_connection->Fail(rc);
}

TSQLiteStatement& TSQLiteStatement::Bind(int index, int value)
{
    Check(sqlite3_bind_int(m_stmt, index, value));
    return *this;
}

TSQLiteStatement& TSQLiteStatement::Bind(int index, std::int64_t value)
{
    Check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

TSQLiteStatement& TSQLiteStatement::Bind(int index, double value)
{
    Check(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

TSQLiteStatement& TSQLiteStatement::Bind(int index, std::string_view value)
{
    Check(sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

TSQLiteStatement& TSQLiteStatement::BindNull(int index)
{
    Check(sqlite3_bind_null(m_stmt, index));
    return *this;
}

bool TSQLiteStatement::Step()
{
    if (!m_stmt)
        return false;
    // A busy file is waited for by the busy handler; a locked table (another
    // statement or connection in this process) is not, so it is retried here,
    // but only before the first row: a restart later would deliver rows twice.
    for (int attempt = 1;; ++attempt) {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            m_rowsDelivered = true;
            return true;
        }
        if (rc == SQLITE_DONE)
            return false;
        if ((rc & 0xFF) == SQLITE_LOCKED && !m_rowsDelivered && attempt < kSQLiteBusyTries) {
            sqlite3_reset(m_stmt);
            Pause();
            continue;
        }
        // The extended code of the failure, read before the reset clears it.
        const int code = sqlite3_extended_errcode(m_connection->Handle());
        std::string message = sqlite3_errmsg(m_connection->Handle());
        sqlite3_reset(m_stmt);
        throw ESQLiteError(code ? code : rc, std::move(message), m_connection->Path());
    }
}

void TSQLiteStatement::Run()
{
    while (Step()) {
    }
}

void TSQLiteStatement::Reset()
{
    if (m_stmt)
        sqlite3_reset(m_stmt);
    m_rowsDelivered = false;
}

void TSQLiteStatement::ClearBindings()
{
    if (m_stmt)
        sqlite3_clear_bindings(m_stmt);
}

int TSQLiteStatement::ColumnCount() const { return sqlite3_column_count(m_stmt); }

bool TSQLiteStatement::IsNull(int column) const { return ColumnType(column) == SQLITE_NULL; }

int TSQLiteStatement::ColumnInt(int column) const
{
    // The engine keeps the low 32 bits of a larger number, so a damaged
    // 4294967297 would read as 1 and name another row; the nearest int names
    // none.
    const std::int64_t value = sqlite3_column_int64(m_stmt, column);
    return int(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::int64_t TSQLiteStatement::ColumnInt64(int column) const { return sqlite3_column_int64(m_stmt, column); }

double TSQLiteStatement::ColumnDouble(int column) const { return sqlite3_column_double(m_stmt, column); }

std::string_view TSQLiteStatement::ColumnTextView(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!text)
        return {};
    return {text, size_t(sqlite3_column_bytes(m_stmt, column))};
}

std::string TSQLiteStatement::ColumnText(int column) const { return std::string(ColumnTextView(column)); }

int TSQLiteStatement::ColumnType(int column) const { return sqlite3_column_type(m_stmt, column); }

// --------------------------------------------------------------- connection

TSQLiteConnection::TSQLiteConnection(const std::filesystem::path& path) : m_path(path.string())
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw EDatabaseMissing(m_path);
    // A connection lives within one operation on one thread, so the engine
    // need not lock around every call.
    const int rc = sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
        std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw ESQLiteError(code, std::move(message), m_path);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_handler(m_db, BusyHandler, nullptr);
}

TSQLiteConnection::~TSQLiteConnection()
{
    // Statements are local objects of the operation and are gone by now;
    // close_v2 still defers the close safely should one remain.
    sqlite3_close_v2(m_db);
}

void TSQLiteConnection::Fail(int rc, const std::string& context) const
{
    const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
    throw ESQLiteError(code ? code : rc, m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc), m_path, context);
}

TSQLiteStatement TSQLiteConnection::Prepare(std::string_view sql) const
{
    if (auto& observer = StatementObserver())
        observer(sql);
    // The engine takes the length as an int; a negative one would make it
    // read up to a terminator the view does not have.
    if (sql.size() > size_t(std::numeric_limits<int>::max()))
        throw ESQLiteError(SQLITE_TOOBIG, "statement too long", m_path);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql.data(), int(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        Fail(rc);
    }
    TSQLiteStatement prepared(*this, stmt);
    // A second statement in the text would never run; refuse it rather than
    // let it go unnoticed.
    for (const char* p = tail; p && p < sql.data() + sql.size(); ++p) {
        if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            throw ESQLiteError(SQLITE_MISUSE, "more than one statement in one call", m_path);
    }
    return prepared;
}

void TSQLiteConnection::Exec(std::string_view sql) const { Prepare(sql).Run(); }

std::optional<std::int64_t> TSQLiteConnection::QueryInt(std::string_view sql) const
{
    TSQLiteStatement stmt = Prepare(sql);
    if (!stmt.Step())
        return std::nullopt;
    return stmt.ColumnInt64(0);
}

std::int64_t TSQLiteConnection::LastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }

bool TSQLiteConnection::IsReadOnly() const { return sqlite3_db_readonly(m_db, "main") == 1; }

// ---------------------------------------------------------------- savepoint

TSQLiteSavepoint::TSQLiteSavepoint(const TSQLiteConnection& connection, std::string name)
    : m_connection(connection), m_name(std::move(name))
{
    m_connection.Exec("SAVEPOINT " + m_name + ";");
}

TSQLiteSavepoint::~TSQLiteSavepoint()
{
    if (!m_open)
        return;
    try {
        m_connection.Exec("ROLLBACK TO " + m_name + ";");
        m_connection.Exec("RELEASE " + m_name + ";");
    } catch (...) {
        // Closing the connection without a release rolls back all the same.
    }
}

void TSQLiteSavepoint::Release()
{
    m_connection.Exec("RELEASE " + m_name + ";");
    m_open = false;
}

// ----------------------------------------------------------------- observer

ScopedSQLiteStatementObserver::ScopedSQLiteStatementObserver(std::function<void(std::string_view)> observer)
    : m_previous(std::exchange(StatementObserver(), std::move(observer)))
{
}

ScopedSQLiteStatementObserver::~ScopedSQLiteStatementObserver() { StatementObserver() = std::move(m_previous); }

}  // namespace qv
