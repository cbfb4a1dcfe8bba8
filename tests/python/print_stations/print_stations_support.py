from file_shop import commerce, db_path, new_id, raw  # noqa: F401
