"""The statements the engine runs, as SQLite prepared them: a trace
installed on every connection opened in the process, through the process's
SQLite library (the one the engine is linked with)."""
import ctypes

_LIB = ctypes.CDLL("libsqlite3.so.0")
_TRACE_STMT = 0x01
_TRACE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_uint, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)
_ENTRY = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)
_LIB.sqlite3_sql.restype = ctypes.c_char_p
_LIB.sqlite3_sql.argtypes = [ctypes.c_void_p]
_LIB.sqlite3_trace_v2.argtypes = [ctypes.c_void_p, ctypes.c_uint, _TRACE, ctypes.c_void_p]
_LIB.sqlite3_auto_extension.argtypes = [_ENTRY]
_LIB.sqlite3_cancel_auto_extension.argtypes = [_ENTRY]


_INSTALLED = []


class StatementRecorder:
    """The text of every statement run on any connection opened while the
    recorder is installed, as it was prepared (parameters unexpanded),
    between start() and stop(). Trigger bodies are left out: they are
    planned with the statement that fires them."""

    def __init__(self):
        self.active = False
        self.seen = []
        self._trace = _TRACE(self._on_statement)
        self._entry = _ENTRY(self._attach)

    def install(self):
        # Connections traced once keep the callback for as long as they live,
        # which may be past this recorder: it is kept for the whole process.
        _INSTALLED.append(self)
        assert _LIB.sqlite3_auto_extension(self._entry) == 0

    def uninstall(self):
        _LIB.sqlite3_cancel_auto_extension(self._entry)
        self.active = False

    def _attach(self, db, _error, _api):
        _LIB.sqlite3_trace_v2(db, _TRACE_STMT, self._trace, None)
        return 0

    def _on_statement(self, _kind, _context, statement, text):
        if self.active:
            sql = _LIB.sqlite3_sql(statement)
            marker = ctypes.cast(text, ctypes.c_char_p).value or b""
            if sql and not marker.startswith(b"--"):
                self.seen.append(sql.decode("utf-8"))
        return 0

    def during(self, call):
        self.seen = []
        self.active = True
        try:
            call()
        finally:
            self.active = False
        return list(dict.fromkeys(self.seen))

    def every_statement_of(self, call):
        """The call's answer and every statement it ran, in order, a statement
        run twice listed twice."""
        self.seen = []
        self.active = True
        try:
            answer = call()
        finally:
            self.active = False
        return answer, list(self.seen)
