/*
 * Carries out keyring calls with libsecret's blocking functions on pool threads, while the caller
 * awaits the result as a coroutine. A public method packs its arguments into a job and hands it to
 * withDeadline, which runs it and waits for a limited time. The job opens the service, searches or
 * unlocks as needed, and turns GLib errors into an Answer. The waiting side and the worker share
 * one CallState, through which the deadline cancels the worker and learns whether a prompt was
 * open.
 */
#include "vaultkey/secretservicekeyring.h"

#include "vaultkey/vaultkeylog.h"

#include <QCoro/QCoroSignal>
#include <QFuture>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
#include <memory>

// libsecret's headers name struct members "signals".
#undef signals
#include <libsecret/secret.h>

namespace {

using Status = Keyring::Status;
using Answer = Keyring::Answer;

// The name is part of what identifies an item: schemaFor uses SECRET_SCHEMA_NONE, so libsecret
// matches on it too. Items stored under another name would not be found.
constexpr char schemaName[] = "com.corvantix.Authenticator.VaultKey";

// What one call shares with its worker: the cancellable that the deadline fires,
// and whether the worker waits on the keyring's unlock prompt.
struct CallState
{
    CallState() : cancellable(g_cancellable_new()) {}
    ~CallState() { g_object_unref(cancellable); }
    CallState(const CallState &) = delete;
    CallState &operator=(const CallState &) = delete;

    GCancellable *cancellable;
    // Written by the worker and read by the waiting side when the deadline passes, hence atomic.
    std::atomic<bool> prompting{false};
};

// A GError is not a GObject, so it needs its own release function. A unique_ptr skips the deleter
// for null, so a call without an error needs no special case.
struct ErrorDeleter
{
    void operator()(GError *error) const { g_error_free(error); }
};

template<class T>
struct ObjectDeleter
{
    void operator()(T *object) const { g_object_unref(object); }
};
using ServicePtr = std::unique_ptr<SecretService, ObjectDeleter<SecretService>>;
using CollectionPtr = std::unique_ptr<SecretCollection, ObjectDeleter<SecretCollection>>;

struct SchemaDeleter
{
    void operator()(SecretSchema *schema) const { secret_schema_unref(schema); }
};
using SchemaPtr = std::unique_ptr<SecretSchema, SchemaDeleter>;

struct HashDeleter
{
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using HashPtr = std::unique_ptr<GHashTable, HashDeleter>;

// Builds an answer without a secret; lookupOn alone fills that in.
Answer answer(Status status, QString detail = {})
{
    return Answer{status, {}, std::move(detail)};
}

// A libsecret or D-Bus error as the keyring's answer.
Answer fromError(GError *error)
{
    const QString detail = QString::fromUtf8(error->message);
    // Error codes are unique only within their domain, so the domain is compared first.
    if (error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED)
            return answer(Status::Locked, detail);
        if (error->code == SECRET_ERROR_NO_SUCH_OBJECT)
            return answer(Status::NotFound, detail);
    }
    // These codes mean that no keyring could be reached or started, or that the bus is gone. Other
    // bus errors count as Failed.
    if (error->domain == G_DBUS_ERROR
        && (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER
            || error->code == G_DBUS_ERROR_NO_SERVER || error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND
            || error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED || error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED
            || error->code == G_DBUS_ERROR_DISCONNECTED))
        return answer(Status::NoService, detail);
    return answer(Status::Failed, detail);
}

// The session bus's connection must outlive a keyring that goes away: by default
// GLib ends the whole program when it closes.
void keepProgramWhenBusCloses()
{
    // GLib hands out one shared session connection, so the flag set on it still holds after this
    // reference is dropped. Without a bus nothing is done here, and openService reports the
    // failure.
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus) {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_object_unref(bus);
    }
}

// The service with an open session, or the answer why there is none. libsecret's
// shared proxy: one per process, kept (a proxy dropped on a worker thread leaves
// its name watch behind in GLib), following the service's owner when it changes.
std::variant<ServicePtr, Answer> openService(CallState &state)
{
    keepProgramWhenBusCloses();
    GError *raw = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, state.cancellable, &raw);
    std::unique_ptr<GError, ErrorDeleter> error(raw);
    if (!service) {
        // No bus, nothing on it owning the name, or it did not open a session.
        Answer failed = error ? fromError(error.get()) : answer(Status::NoService);
        // Without a session no item has been looked for, so neither NotFound nor Failed would tell
        // the caller the truth. Locked is passed on unchanged.
        if (failed.status == Status::Failed || failed.status == Status::NotFound)
            failed.status = Status::NoService;
        return failed;
    }
    return ServicePtr(service);
}

SchemaPtr schemaFor(const Keyring::Attributes &attributes)
{
    // The keys are copies the table frees; the values are integers stored as pointers, so they
    // have no free function.
    GHashTable *types = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        g_hash_table_insert(types, g_strdup(it.key().toUtf8().constData()),
                            GINT_TO_POINTER(SECRET_SCHEMA_ATTRIBUTE_STRING));
    SecretSchema *schema = secret_schema_newv(schemaName, SECRET_SCHEMA_NONE, types);
    g_hash_table_unref(types);
    return SchemaPtr(schema);
}

HashPtr attributeTable(const Keyring::Attributes &attributes)
{
    // Keys and values are both copied, because the toUtf8 temporaries end with the statement; the
    // table frees both.
    GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        g_hash_table_insert(table, g_strdup(it.key().toUtf8().constData()),
                            g_strdup(it.value().toUtf8().constData()));
    return HashPtr(table);
}

// Asks the keyring to unlock `objects` (its own prompt). True when unlocked.
std::variant<bool, Answer> unlock(SecretService *service, GList *objects, CallState &state)
{
    // The flag covers just this blocking call. If the deadline falls within it, withDeadline
    // answers Locked instead of NoService.
    state.prompting = true;
    GList *unlocked = nullptr;
    GError *raw = nullptr;
    secret_service_unlock_sync(service, objects, state.cancellable, &unlocked, &raw);
    state.prompting = false;
    std::unique_ptr<GError, ErrorDeleter> error(raw);
    // One unlocked object is enough to count as done; the callers here pass a list of one.
    const bool done = unlocked != nullptr;
    g_list_free_full(unlocked, g_object_unref);
    // A cancelled prompt is not reported as an error: it falls through to false, which the callers
    // turn into Locked. An error is also ignored when the object was unlocked after all.
    if (error && !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED) && !done) {
        Answer failed = fromError(error.get());
        // A prompt that cannot be shown leaves the keyring as locked as a dismissed one.
        if (failed.status == Status::Failed)
            failed.status = Status::Locked;
        return failed;
    }
    return done;
}

// The items with exactly these attributes, locked ones included.
std::variant<GList *, Answer> search(SecretService *service, const Keyring::Attributes &attributes,
                                     CallState &state)
{
    const SchemaPtr schema = schemaFor(attributes);
    const HashPtr table = attributeTable(attributes);
    GError *raw = nullptr;
    // Without the unlock and load flags, locked items come back still locked and no secret is
    // fetched yet. The caller owns the list and must release both the list and its items.
    GList *items = secret_service_search_sync(service, schema.get(), table.get(), SECRET_SEARCH_ALL,
                                              state.cancellable, &raw);
    std::unique_ptr<GError, ErrorDeleter> error(raw);
    if (error)
        return fromError(error.get());
    return items;
}

Answer lookupOn(CallState &state, const Keyring::Attributes &attributes)
{
    auto opened = openService(state);
    if (auto *failed = std::get_if<Answer>(&opened))
        return *failed;
    SecretService *service = std::get<ServicePtr>(opened).get();
    auto found = search(service, attributes, state);
    if (auto *failed = std::get_if<Answer>(&found))
        return *failed;
    // An empty GList is a null pointer, so null here means no match, not a failure.
    GList *items = std::get<GList *>(found);
    if (!items)
        return answer(Status::NotFound);
    // Only the first match is read, even when the search finds several.
    auto *item = static_cast<SecretItem *>(items->data);
    Answer result = answer(Status::Ok);
    if (secret_item_get_locked(item)) {
        // A list of one built on the stack: it borrows the item and must not be freed.
        GList only{item, nullptr, nullptr};
        const auto unlocked = unlock(service, &only, state);
        if (const auto *failed = std::get_if<Answer>(&unlocked))
            result = *failed;
        else if (!std::get<bool>(unlocked))
            result = answer(Status::Locked);
    }
    if (result.status == Status::Ok) {
        GError *raw = nullptr;
        // The search did not fetch secrets, so the item's secret has to be loaded before it can be
        // read.
        if (!secret_item_load_secret_sync(item, state.cancellable, &raw)) {
            std::unique_ptr<GError, ErrorDeleter> error(raw);
            result = error ? fromError(error.get()) : answer(Status::Failed);
        } else if (SecretValue *value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar *bytes = secret_value_get(value, &length);
            // The bytes are copied with their length, so zero bytes survive and the result stays
            // valid after the value is released.
            result.secret = QByteArray(bytes, qsizetype(length));
            secret_value_unref(value);   // libsecret wipes its copy
        } else {
            // The load reported no error, yet the item still gives no secret; this is treated as a
            // locked item.
            result = answer(Status::Locked);
        }
    }
    g_list_free_full(items, g_object_unref);
    return result;
}

Answer storeOn(CallState &state, const QString &label, const Keyring::Attributes &attributes,
               const QByteArray &secret)
{
    auto opened = openService(state);
    if (auto *failed = std::get_if<Answer>(&opened))
        return *failed;
    SecretService *service = std::get<ServicePtr>(opened).get();

    GError *raw = nullptr;
    // A null collection without an error means that no default collection exists. The unlock is
    // then skipped and the store call below is left to deal with it.
    CollectionPtr collection(secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                              SECRET_COLLECTION_NONE, state.cancellable, &raw));
    std::unique_ptr<GError, ErrorDeleter> error(raw);
    if (error)
        return fromError(error.get());
    if (collection && secret_collection_get_locked(collection.get())) {
        // The collection is unlocked before storing, so that the wait for the prompt passes
        // through unlock and sets the prompting flag.
        GList only{collection.get(), nullptr, nullptr};
        const auto unlocked = unlock(service, &only, state);
        if (const auto *failed = std::get_if<Answer>(&unlocked))
            return *failed;
        if (!std::get<bool>(unlocked))
            return answer(Status::Locked);
    }

    const SchemaPtr schema = schemaFor(attributes);
    const HashPtr table = attributeTable(attributes);
    SecretValue *value = secret_value_new(secret.constData(), gssize(secret.size()), "text/plain");
    // GLib expects the error pointer to be null before each call that may set it.
    raw = nullptr;
    const gboolean stored = secret_service_store_sync(service, schema.get(), table.get(), SECRET_COLLECTION_DEFAULT,
                                                      label.toUtf8().constData(), value, state.cancellable, &raw);
    // Released before the outcome is checked, so the early return below does not leak it.
    secret_value_unref(value);
    error.reset(raw);
    if (!stored)
        return error ? fromError(error.get()) : answer(Status::Failed);
    return answer(Status::Ok);
}

Answer removeOn(CallState &state, const Keyring::Attributes &attributes)
{
    auto opened = openService(state);
    if (auto *failed = std::get_if<Answer>(&opened))
        return *failed;
    SecretService *service = std::get<ServicePtr>(opened).get();
    auto found = search(service, attributes, state);
    if (auto *failed = std::get_if<Answer>(&found))
        return *failed;
    GList *items = std::get<GList *>(found);
    if (!items)
        return answer(Status::NotFound);
    Answer result = answer(Status::Ok);
    // Deletes every match but stops at the first failure, without undoing earlier deletions. With
    // three matches and an error on the second, the first is gone and the third remains.
    for (GList *at = items; at && result.status == Status::Ok; at = at->next) {
        auto *item = static_cast<SecretItem *>(at->data);
        GError *raw = nullptr;
        if (!secret_item_delete_sync(item, state.cancellable, &raw)) {
            std::unique_ptr<GError, ErrorDeleter> error(raw);
            result = error ? fromError(error.get()) : answer(Status::Failed);
        }
    }
    g_list_free_full(items, g_object_unref);
    return result;
}

// Runs `job` on the thread pool; at `deadline` it is cancelled and the call answers
// at once (the worker ends on its own, holding what it uses).
QCoro::Task<Answer> withDeadline(std::function<Answer(CallState &)> job, std::chrono::milliseconds deadline)
{
    auto state = std::make_shared<CallState>();
    // The worker holds its own copies of the job and the state, so it can go on after the awaiting
    // coroutine has answered and ended.
    QFuture<Answer> future = QtConcurrent::run([job = std::move(job), state] {
        Answer first = job(*state);
        // Ok, NotFound and Locked are real answers and are returned as they are. NoService and
        // Failed get one more try, unless the deadline has already cancelled the call. Both tries
        // share the one deadline.
        if ((first.status != Status::NoService && first.status != Status::Failed)
            || g_cancellable_is_cancelled(state->cancellable))
            return first;
        // The shared proxy may hold the session of a keyring that has since been
        // replaced (restarted, or started on demand): once more with a fresh one.
        secret_service_disconnect();
        return job(*state);
    });
    QFutureWatcher<Answer> watcher;
    watcher.setFuture(future);
    // A job that is already finished needs no wait, and its result is taken directly below.
    if (!future.isFinished()) {
        const auto finished = co_await qCoro(&watcher, &QFutureWatcherBase::finished, deadline);
        // The future is checked again because the worker may finish just as the wait times out;
        // its result is then used.
        if (!finished && !future.isFinished()) {
            // Read before cancelling: the cancel makes unlock return and clear the flag, and a
            // dismissed or ignored prompt would then look like a missing keyring.
            const bool prompting = state->prompting;
            g_cancellable_cancel(state->cancellable);
            qCWarning(lcVaultKey) << "The keyring did not answer within" << deadline.count() << "ms";
            co_return answer(prompting ? Status::Locked : Status::NoService,
                             QStringLiteral("The keyring did not answer in time"));
        }
    }
    // The future is finished on this path, so result() does not block.
    Answer result = future.result();
    co_return result;
}

} // namespace

// The deadline applies to each call as a whole, including the second try and any time the user
// spends at a prompt.
SecretServiceKeyring::SecretServiceKeyring(std::chrono::milliseconds deadline) : m_deadline(deadline) {}

// Each job is built before the co_await: GCC 12 destroys a temporary's captures
// twice when the temporary sits in the co_await expression itself.
QCoro::Task<bool> SecretServiceKeyring::answers()
{
    // Opening a session is the whole test. Nothing is searched or unlocked, so a locked keyring
    // still counts as answering.
    std::function<Answer(CallState &)> job = [](CallState &state) {
        auto opened = openService(state);
        if (auto *failed = std::get_if<Answer>(&opened))
            return *failed;
        return answer(Status::Ok);
    };
    const Answer result = co_await withDeadline(std::move(job), m_deadline);
    co_return result.status == Status::Ok;
}

QCoro::Task<Keyring::Answer> SecretServiceKeyring::store(QString label, Attributes attributes, QByteArray secret)
{
    // Captured by value, since the worker may still be using them after this coroutine has ended
    // at the deadline.
    std::function<Answer(CallState &)> job = [label, attributes, secret](CallState &state) {
        return storeOn(state, label, attributes, secret);
    };
    // Drops this coroutine's share of the secret at once, so that only the job's copy is held
    // during the wait.
    secret = QByteArray();
    Answer result = co_await withDeadline(std::move(job), m_deadline);
    co_return result;
}

QCoro::Task<Keyring::Answer> SecretServiceKeyring::lookup(Attributes attributes)
{
    // The job owns its attributes, as in store, and the secret comes back inside the Answer for
    // the caller to wipe.
    std::function<Answer(CallState &)> job = [attributes](CallState &state) { return lookupOn(state, attributes); };
    Answer result = co_await withDeadline(std::move(job), m_deadline);
    co_return result;
}

QCoro::Task<Keyring::Answer> SecretServiceKeyring::remove(Attributes attributes)
{
    // If no item matches, the result is NotFound, not Ok, so a caller that only wants the item
    // gone must accept both.
    std::function<Answer(CallState &)> job = [attributes](CallState &state) { return removeOn(state, attributes); };
    Answer result = co_await withDeadline(std::move(job), m_deadline);
    co_return result;
}
