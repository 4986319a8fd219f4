#!/usr/bin/env python3
"""Prints the README's tables from one run of scripts/bench.sh (its results folder)."""
import json
import os
import sys

folder = sys.argv[1]
UNIT = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def load(name):
    """Name (without the iteration suffix) -> the run's entry, times in microseconds."""
    path = os.path.join(folder, name + ".json")
    if not os.path.exists(path):
        return None
    runs = {}
    with open(path) as f:
        try:
            data = json.load(f)
        except ValueError:  # a benchmark still running, or stopped
            return None
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        parts = [p for p in b["name"].split("/") if not p.startswith("iterations:") and p != "real_time"]
        b["us"] = b["real_time"] * UNIT[b.get("time_unit", "ns")]
        runs["/".join(parts)] = b
    return runs


def n_text(n):
    return f"{int(n):,}"


def fmt(v, digits=None):
    if v is None:
        return "-"
    if digits is None:
        digits = 0 if v >= 100 else 1 if v >= 10 else 2 if v >= 1 else 3
    return f"{v:,.{digits}f}"


def ratio(a, b):
    return fmt(a / b, 2) if a is not None and b else "-"


def us(runs, name):
    b = runs.get(name)
    return b["us"] if b else None


def counter(runs, name, key):
    b = runs.get(name)
    return b.get(key) if b else None


def sizes(runs, prefix):
    found = set()
    for name in runs:
        if name.startswith(prefix):
            for p in name.split("/"):
                if p.startswith("N:"):
                    found.add(int(p[2:]))
    return sorted(found)


def table(title, header, rows):
    print(f"\n{title}\n")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for r in rows:
        print("| " + " | ".join(r) + " |")


def counts_cells(runs, name):
    keys = ["statements", "reads", "read_KB", "writes", "written_KB"]
    return [fmt(counter(runs, name, k)) for k in keys]


COUNT_HEADER = ["statements", "reads", "KB read", "writes", "KB written"]


def growth(values):
    """1M over 100k, 100k over 1k, of a dict size -> value."""
    out = []
    for a, b in ((100000, 1000), (1000000, 100000)):
        out.append(ratio(values.get(a), values.get(b)))
    return out


index = {}
for part in ("keys", "parties"):
    index.update(load(part) or {})
if index:
    ns = sizes(index, "SaveKeys/")
    rows = []
    for desk in (0, 1):
        for n in ns:
            cells = [("one at a time" if desk else "back to back") + ", " + n_text(n)]
            suite = [us(index, f"SaveKeys/N:{n}/random:{r}/journal:1/desk:{desk}") for r in (0, 1)]
            rb = [us(index, f"SqliteRollbackJournal/N:{n}/random:{r}/desk:{desk}") for r in (0, 1)]
            wal = [us(index, f"SqliteWriteAheadLog/N:{n}/random:{r}/desk:{desk}") for r in (0, 1)]
            cells += [fmt(suite[0]), fmt(suite[1]), f"{fmt(rb[0])} / {fmt(rb[1])}", f"{fmt(wal[0])} / {fmt(wal[1])}",
                      f"{ratio(suite[0], rb[0])} / {ratio(suite[1], rb[1])}"]
            rows.append(cells)
    table("Five-key save (µs per save, journal on)",
          ["N", "keys, rising dates", "keys, random dates", "SQLite rollback journal, rising / random",
           "SQLite write-ahead log, rising / random", "ratio to rollback journal, rising / random"], rows)
    rows = []
    for desk in (0, 1):
        for r in (0, 1):
            v = {n: us(index, f"SaveKeys/N:{n}/random:{r}/journal:1/desk:{desk}") for n in ns}
            s = {n: us(index, f"SqliteRollbackJournal/N:{n}/random:{r}/desk:{desk}") for n in ns}
            rows.append([("one at a time" if desk else "back to back") + (", random" if r else ", rising")]
                        + growth(v) + growth(s))
    table("Five-key save, growth", ["case", "keys 100k / 1k", "keys 1M / 100k", "SQLite 100k / 1k",
                                     "SQLite 1M / 100k"], rows)
    rows = []
    for n in ns:
        for r in (0, 1):
            off = us(index, f"SaveKeys/N:{n}/random:{r}/journal:0/desk:0")
            on = us(index, f"SaveKeys/N:{n}/random:{r}/journal:1/desk:0")
            rows.append([n_text(n) + (", random" if r else ", rising"), fmt(off), fmt(on), ratio(on, off),
                         fmt(counter(index, f"SaveKeys/N:{n}/random:{r}/journal:1/desk:0", "journal_KB_max")),
                         fmt(us(index, f"SaveKeys/N:{n}/random:{r}/journal:2/desk:0"))])
    table("Five-key save, journal off / on / forced to the disk (µs)",
          ["N", "off", "on", "on / off", "journal KB, at most", "journal and files synced"], rows)
    rows = []
    for n in ns:
        for r in (0, 1):
            rows.append([n_text(n) + (", random" if r else ", rising"), "suite"]
                        + counts_cells(index, f"SaveKeysShare/N:{n}/random:{r}/journal:1"))
            rows.append(["", "SQLite rollback"] + counts_cells(index, f"SqliteRollbackJournalShare/N:{n}/random:{r}"))
    table("Five-key save on a share-like path, per save", ["N", "side"] + COUNT_HEADER, rows)

    kinds = ["NewConsignee", "StoredConsignee", "NewConsigneeStoredRequester"]
    ns = sizes(index, "NewConsignee/")
    rows = []
    for k in kinds:
        for n in ns:
            kept = us(index, f"{k}/N:{n}/journal:1/kept:1")
            rb = us(index, f"Sqlite{k}/N:{n}/rollback")
            rows.append([k, n_text(n), fmt(us(index, f"{k}/N:{n}/journal:0/kept:1")), fmt(kept),
                         fmt(us(index, f"{k}/N:{n}/journal:1/kept:0")), fmt(rb), fmt(us(index, f"Sqlite{k}/N:{n}/wal")),
                         ratio(kept, rb)])
    table("Party write-back (µs per write-back)",
          ["case", "N", "journal off, kept", "journal on, kept", "journal on, opened for each", "SQLite rollback",
           "SQLite WAL", "kept / rollback"], rows)
    rows = []
    for k in kinds:
        v = {n: us(index, f"{k}/N:{n}/journal:1/kept:1") for n in ns}
        s = {n: us(index, f"Sqlite{k}/N:{n}/rollback") for n in ns}
        rows.append([k] + growth(v) + growth(s))
    table("Party write-back, growth", ["case", "suite 100k / 1k", "suite 1M / 100k", "SQLite 100k / 1k",
                                       "SQLite 1M / 100k"], rows)
    rows = []
    for k in kinds:
        for n in ns:
            rows.append([k, n_text(n), "suite"] + counts_cells(index, f"{k}Share/N:{n}/journal:1"))
            rows.append(["", "", "SQLite rollback"] + counts_cells(index, f"Sqlite{k}Share/N:{n}/rollback"))
    table("Party write-back on a share-like path, per write-back", ["case", "N", "side"] + COUNT_HEADER, rows)

save = load("save")
if save:
    ns = sizes(save, "WholeSave/")
    rows = []
    for n in ns:
        cells = [n_text(n)]
        for desk in (0, 1):
            s = us(save, f"WholeSave/desk:{desk}/N:{n}")
            rb = us(save, f"SqliteSave/rollback/desk:{desk}/N:{n}")
            wal = us(save, f"SqliteSave/wal/desk:{desk}/N:{n}")
            cells += [fmt(s), fmt(rb), fmt(wal), ratio(s, rb)]
        rows.append(cells)
    table("Whole save (µs per save)",
          ["N", "back to back", "SQLite rollback", "SQLite WAL", "ratio to rollback",
           "one at a time", "SQLite rollback", "SQLite WAL", "ratio to rollback"], rows)
    rows = []
    for desk in (0, 1):
        v = {n: us(save, f"WholeSave/desk:{desk}/N:{n}") for n in ns}
        s = {n: us(save, f"SqliteSave/rollback/desk:{desk}/N:{n}") for n in ns}
        rows.append(["one at a time" if desk else "back to back"] + growth(v) + growth(s))
    table("Whole save, growth", ["case", "suite 100k / 1k", "suite 1M / 100k", "SQLite 100k / 1k",
                                 "SQLite 1M / 100k"], rows)
    rows = []
    for n in ns:
        rows.append([n_text(n), "suite"] + counts_cells(save, f"WholeSaveShare/N:{n}"))
        rows.append(["", "SQLite rollback"] + counts_cells(save, f"SqliteSaveShare/rollback/N:{n}"))
    table("Whole save on a share-like path, per save", ["N", "side"] + COUNT_HEADER, rows)

lookup = load("lookup")
if lookup:
    rows = []
    for q in ("FromReceptionDate", "FromFirstOwnNumber", "CustomersFromFirstName"):
        for n in sizes(lookup, f"Lookup200/{q}/"):
            s = us(lookup, f"Lookup200/{q}/N:{n}")
            p = us(lookup, f"SqliteLookup200/{q}/N:{n}")
            sh = f"Lookup200Share/{q}/N:{n}"
            psh = f"SqliteLookup200Share/{q}/N:{n}"
            rows.append([q, n_text(n), fmt(s / 1e3 if s else None, 3), fmt(p / 1e3 if p else None, 3), ratio(s, p),
                         f"{fmt(counter(lookup, sh, 'statements'))} / {fmt(counter(lookup, sh, 'read_KB'))}",
                         f"{fmt(counter(lookup, psh, 'statements'))} / {fmt(counter(lookup, psh, 'read_KB'))}"])
    table("Lookup of 200 rows (ms per search)",
          ["search", "N", "lookup list", "SQLite", "ratio", "share: statements / KB read", "SQLite: statements / KB read"],
          rows)

selection = load("selection")
if selection:
    rows = []
    for issue in ("all", "new"):
        for n in sizes(selection, f"SelectTenDays/{issue}/"):
            s = us(selection, f"SelectTenDays/{issue}/N:{n}")
            p = us(selection, f"SqliteTenDays/{issue}/N:{n}")
            sh = f"SelectTenDaysShare/{issue}/N:{n}"
            psh = f"SqliteTenDaysShare/{issue}/N:{n}"
            rows.append([issue, n_text(n), fmt(counter(selection, f"SelectTenDays/{issue}/N:{n}", "selected")),
                         fmt(s / 1e3 if s else None, 3), fmt(p / 1e3 if p else None, 3), ratio(p, s),
                         f"{fmt(counter(selection, sh, 'statements'))} / {fmt(counter(selection, sh, 'read_KB'))}",
                         f"{fmt(counter(selection, psh, 'statements'))} / {fmt(counter(selection, psh, 'read_KB'))}"])
    table("Batch selection of ten days (ms per selection)",
          ["printed state", "N", "selected", "search tables", "SQLite, covering index", "SQLite / suite",
           "share: statements / KB read", "SQLite: statements / KB read"], rows)

synced = load("synced_save")
if synced:
    rows = []
    for n in sizes(synced, "WholeSave/"):
        rows.append([n_text(n)] + [fmt(us(synced, f"{k}/N:{n}") / 1e3 if us(synced, f"{k}/N:{n}") else None, 2)
                                   for k in ("WholeSave/synced:1", "WholeSave/synced:0", "SqliteSave/rollback/full",
                                             "SqliteSave/wal/full")])
    table("Synced whole save (ms per save)",
          ["N", "whole save, synced", "not synced", "SQLite rollback, FULL", "SQLite WAL, FULL"], rows)
    # Both sides by turns in one case, so that they meet the disk in the same moments.
    rows = []
    for n in sizes(synced, "SavesByTurns/"):
        name = f"SavesByTurns/synced/N:{n}"
        a, b = counter(synced, name, "suite_us"), counter(synced, name, "sqlite_us")
        rows.append([n_text(n), fmt(a / 1e3 if a else None, 2), fmt(b / 1e3 if b else None, 2), ratio(a, b)])
    table("Synced whole save, both sides by turns in one case (ms per save)",
          ["N", "whole save, synced", "SQLite rollback, FULL", "suite / SQLite"], rows)
    # The untimed saves each case makes first: a new folder's, whose journals grow.
    rows = []
    for n in sizes(synced, "WholeSave/"):
        rows.append([n_text(n)] + [fmt(counter(synced, f"{k}/N:{n}", "first_us") / 1e3
                                       if counter(synced, f"{k}/N:{n}", "first_us") else None, 2)
                                   for k in ("WholeSave/synced:1", "SqliteSave/rollback/full")])
    table("Synced whole save: the first saves of each case (ms per save, mean)",
          ["N", "whole save, synced", "SQLite rollback, FULL"], rows)
    # Each side's own count (the suite's file store, SQLite's xSync) beside the system
    # calls that waited for the disk, counted alike on both sides.
    rows = []
    for n in sizes(synced, "WholeSaveSyncs/"):
        cells = []
        for k in ("WholeSaveSyncs/local", "WholeSaveSyncs/share", "SqliteSaveSyncs/rollback/full"):
            cells.append(f"{fmt(counter(synced, f'{k}/N:{n}', 'syncs'))} / "
                         f"{fmt(counter(synced, f'{k}/N:{n}', 'disk_syncs'))}")
        rows.append([n_text(n)] + cells)
    table("Synced whole save: syncs a save (own layer's count / system calls that wait for the disk)",
          ["N", "suite, local folder", "suite, share", "SQLite rollback, FULL"], rows)

for name in ("rebuild", "import", "export"):
    path = os.path.join(folder, name + ".txt")
    if os.path.exists(path):
        print(f"\nbench_{name}\n")
        with open(path) as f:
            print(f.read().rstrip())

# ---- the goals, judged on this run ----
goals = []


def goal(text, value, ok):
    goals.append([text, value, "met" if ok else "not met"])


def within(a, b, limit):
    return a is not None and b is not None and a / b <= limit


if index:
    for desk in (0, 1):
        for r in (0, 1):
            name = f"SaveKeys/N:{{}}/random:{r}/journal:1/desk:{desk}"
            a, b = us(index, name.format(1000000)), us(index, name.format(100000))
            goal(f"five-key save 1M / 100k, {'one at a time' if desk else 'back to back'}, "
                 f"{'random' if r else 'rising'} dates, at most 1.3", ratio(a, b), within(a, b, 1.3))
    a, b = us(index, "NewConsignee/N:1000000/journal:1/kept:1"), us(index, "NewConsignee/N:100000/journal:1/kept:1")
    goal("new-consignee write-back 1M / 100k, at most 1.3", ratio(a, b), within(a, b, 1.3))
if save:
    for desk in (0, 1):
        a, b = us(save, f"WholeSave/desk:{desk}/N:1000000"), us(save, f"WholeSave/desk:{desk}/N:100000")
        goal(f"whole save 1M / 100k, {'one at a time' if desk else 'back to back'}, at most 1.3", ratio(a, b),
             within(a, b, 1.3))
        for n in (100000, 1000000):
            a, b = us(save, f"WholeSave/desk:{desk}/N:{n}"), us(save, f"SqliteSave/rollback/desk:{desk}/N:{n}")
            goal(f"whole save / SQLite rollback journal at {n_text(n)}, {'one at a time' if desk else 'back to back'},"
                 " at most 1", ratio(a, b), within(a, b, 1.0))
    kb = counter(save, "WholeSaveShare/N:1000000", "read_KB")
    goal("KB read per whole save on the share path at 1M, at most 64", fmt(kb), kb is not None and kb <= 64)
if synced:
    for n in (1000, 100000, 1000000):
        name = f"SavesByTurns/synced/N:{n}"
        a, b = counter(synced, name, "suite_us"), counter(synced, name, "sqlite_us")
        if a is not None:
            goal(f"synced whole save / SQLite rollback, FULL at {n_text(n)}, by turns, at most 1", ratio(a, b),
                 within(a, b, 1.0))
    for k in ("local", "share"):
        for n in (1000, 100000, 1000000):
            a = counter(synced, f"WholeSaveSyncs/{k}/N:{n}", "disk_syncs")
            b = counter(synced, f"SqliteSaveSyncs/rollback/full/N:{n}", "disk_syncs")
            if a is not None:
                goal(f"waiting syncs a synced save, {k}, {n_text(n)}: suite / SQLite rollback, FULL at most 1",
                     ratio(a, b), within(a, b, 1.0))
if lookup:
    for q in ("FromReceptionDate", "FromFirstOwnNumber", "CustomersFromFirstName"):
        for n in (1000, 100000, 1000000):
            a, b = us(lookup, f"Lookup200/{q}/N:{n}"), us(lookup, f"SqliteLookup200/{q}/N:{n}")
            if a is not None:
                goal(f"lookup of 200, {q}, {n_text(n)}: lookup list / SQLite at most 2", ratio(a, b), within(a, b, 2.0))
if selection:
    for issue in ("all", "new"):
        for n in (1000, 100000, 1000000):
            a, b = us(selection, f"SelectTenDays/{issue}/N:{n}"), us(selection, f"SqliteTenDays/{issue}/N:{n}")
            if a is not None:
                goal(f"batch selection, {issue}, {n_text(n)}: SQLite / suite above 1", ratio(b, a),
                     a is not None and b is not None and b > a)
if goals:
    table("Goals (this run)", ["goal", "measured", ""], goals)
