// Python classes of the sync runtime area: one declaration per class, from
// which the binding runtime builds its type object. Methods and attributes are
// added to a class by adding rows to its tables; a class whose documentation is
// not declared yet has none.

#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

constexpr const char* kSyncRuntimeParams[] = {"config_json"};
constexpr Signature kSyncRuntimeSignature{"SyncRuntime.__new__()", kSyncRuntimeParams, 1};
PyObject* construct_SyncRuntime(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kSyncRuntimeSignature, "SyncRuntime", args, kwargs);
}

}  // namespace

namespace cls {

ClassDecl SyncRuntime{
    .name = "SyncRuntime",
    .doc = "SyncRuntime(config_json)\n--\n\n"
        "Sync runtime for pushing local events to a remote sequencer and pulling\n"
        "canonical remote events back into the local buffer.\n"
        "\n"
        "Construct from a serialized `SyncRuntimeConfig` JSON document, or use\n"
        "`from_file` / `from_env` for file and environment-backed config loading.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_SyncRuntime,
};

ClassDecl SyncEvent{
    .name = "SyncEvent",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SyncStatus{
    .name = "SyncStatus",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SyncRemoteHead{
    .name = "SyncRemoteHead",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SyncAcknowledgement{
    .name = "SyncAcknowledgement",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SyncRejection{
    .name = "SyncRejection",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SyncPushResult{
    .name = "SyncPushResult",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SyncConfirmation{
    .name = "SyncConfirmation",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SyncDeadLetter{
    .name = "SyncDeadLetter",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SyncPullResult{
    .name = "SyncPullResult",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SyncSnapshot{
    .name = "SyncSnapshot",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SyncFullSyncResult{
    .name = "SyncFullSyncResult",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
