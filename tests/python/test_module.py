import kestrune_embedded


def test_module_documentation():
    assert kestrune_embedded.__doc__ == "Kestrune Embedded Commerce - Local-first commerce library"
    assert not hasattr(kestrune_embedded, "__version__")
