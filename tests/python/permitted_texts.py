"""The fixed sets of texts the module declares for its enumerated arguments
(what the stub and the reference list as "Permitted texts"), read from the
declaration tables the built module exports."""
import ctypes
import json

import kestrune_embedded


def permitted_texts(name: str) -> list[str]:
    library = ctypes.CDLL(kestrune_embedded.__file__)
    tables = library.kestrune_embedded_type_tables
    tables.restype = ctypes.c_char_p
    tables.argtypes = []
    for decl in json.loads(tables().decode("utf-8"))["classes"]:
        for enum in decl.get("enums") or []:
            if enum["name"] == name:
                return list(enum["values"])
    raise AssertionError(f"the module declares no enumeration {name}")
