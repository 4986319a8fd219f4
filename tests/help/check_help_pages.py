#!/usr/bin/env python3
"""The help pages as a browser meets them: each page is UTF-8 and well-formed HTML (a
real parser, every element closed in order), and every link and picture it names lies
in the help folder (or is an anchor of a page that has it)."""
import html.parser
import os
import sys
import urllib.parse

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
# Elements whose end tag HTML lets a page leave out.
OPTIONAL_END = {"li", "p", "tr", "td", "th", "dt", "dd", "option", "thead", "tbody"}


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors, self.refs, self.ids = [], [], [], set()
        self.has_doctype = self.has_charset = False

    def handle_decl(self, decl):
        self.has_doctype = self.has_doctype or decl.lower() == "doctype html"

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if "id" in a:
            if a["id"] in self.ids:
                self.errors.append(f"line {self.getpos()[0]}: id {a['id']!r} twice")
            self.ids.add(a["id"])
        if tag == "meta" and (a.get("charset") or "").lower() == "utf-8":
            self.has_charset = True
        for key in ("href", "src"):
            if a.get(key):
                self.refs.append((self.getpos()[0], tag, a[key]))
        if tag == "img" and not a.get("alt"):
            self.errors.append(f"line {self.getpos()[0]}: a picture without alt text")
        if tag not in VOID:
            self.stack.append((tag, self.getpos()[0]))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.stack.pop()

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        while self.stack and self.stack[-1][0] != tag and self.stack[-1][0] in OPTIONAL_END:
            self.stack.pop()
        if not self.stack or self.stack[-1][0] != tag:
            self.errors.append(f"line {self.getpos()[0]}: </{tag}> closes nothing open"
                               + (f" (open: <{self.stack[-1][0]}> of line {self.stack[-1][1]})" if self.stack else ""))
            return
        self.stack.pop()


def check(folder):
    errors, pages = [], {}
    start = os.path.join(folder, "HELP.HTM")
    if not os.path.isfile(start):
        return [f"{start} is missing"]
    todo, seen = [start], set()
    while todo:
        path = todo.pop()
        if path in seen:
            continue
        seen.add(path)
        raw = open(path, "rb").read()
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError as e:
            errors.append(f"{path}: not UTF-8 ({e})")
            continue
        p = Page()
        p.feed(text)
        p.close()
        name = os.path.relpath(path, folder)
        errors += [f"{name}: {e}" for e in p.errors]
        if not p.has_doctype:
            errors.append(f"{name}: no <!DOCTYPE html>")
        if not p.has_charset:
            errors.append(f"{name}: no <meta charset=\"utf-8\">")
        left = [t for t, _ in p.stack if t not in OPTIONAL_END]
        if left:
            errors.append(f"{name}: elements never closed: {left}")
        pages[path] = p
        for line, tag, ref in p.refs:
            url = urllib.parse.urlsplit(ref)
            if url.scheme or url.netloc:
                errors.append(f"{name} line {line}: {ref} leaves the help folder")
                continue
            target = os.path.normpath(os.path.join(os.path.dirname(path), urllib.parse.unquote(url.path))) if url.path else path
            if not target.startswith(os.path.normpath(folder) + os.sep) and target != path:
                errors.append(f"{name} line {line}: {ref} lies outside the help folder")
            elif not os.path.isfile(target):
                errors.append(f"{name} line {line}: {ref} does not exist")
            elif target.upper().endswith((".HTM", ".HTML")):
                todo.append(target)
                if url.fragment:
                    pages.setdefault("#refs", []).append((name, line, target, url.fragment))
            elif tag == "img" and open(target, "rb").read(8) != b"\x89PNG\r\n\x1a\n":
                errors.append(f"{name} line {line}: {ref} is not a PNG picture")
    for name, line, target, fragment in pages.get("#refs", []):
        if target in pages and fragment not in pages[target].ids:
            errors.append(f"{name} line {line}: no anchor #{fragment} in {os.path.relpath(target, folder)}")
    return errors


if __name__ == "__main__":
    folder = sys.argv[1]
    problems = check(folder)
    for e in problems:
        print(e)
    print(f"help pages in {folder}: " + ("all well-formed, every link found" if not problems else f"{len(problems)} problems"))
    sys.exit(1 if problems else 0)
