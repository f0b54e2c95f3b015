# Filled by the writers.
