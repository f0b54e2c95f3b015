# Filled by the readers.
