"""The results file the side-by-side scripts write: one line a run, a label
(the browser) and key=value fields. Read by the scripts' table printers."""
import statistics


def read_runs(path):
    """The runs of each label, each run a dict of its fields as numbers."""
    runs = {}
    for line in open(path):
        label, *fields = line.split()
        values = dict(field.split("=") for field in fields)
        runs.setdefault(label, []).append({key: float(value) for key, value in values.items()})
    return runs


def median_of(runs, label, key):
    """The median of `key` over the runs of `label`."""
    return statistics.median(run[key] for run in runs[label])
