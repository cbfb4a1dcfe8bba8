from file_shop import commerce, db_path, raw  # noqa: F401
