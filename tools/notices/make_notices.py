#!/usr/bin/python3
"""Writes NOTICES.txt, the notices of the components the Windows package ships, from the
packages the build took them from.

    make_notices.py --version VERSION --deps DEPS --doc DOC OUTPUT

DEPS is the folder scripts/bootstrap fills (its notices/ holds what it took from the pinned
downloads: ONNX Runtime's package.json and Debian's copyright record of it, the dictionary's
package.json and LICENSE); DOC is Debian's documentation folder (/usr/share/doc), where each
installed package keeps its copyright file and its changelog, whose first line gives its
version. Each component's version and licence text come from there; when one of them cannot
be found the script names the component and what is missing, writes nothing and fails, so
that the package is never made without it. The output has Windows line ends.
"""
import argparse
import gzip
import json
import os
import re
import subprocess
import sys
import textwrap

RULE = "-" * 76


class Missing(Exception):
    """A component whose notice cannot be made: the message says what is missing."""


def read_text(path):
    try:
        with open(path, encoding="utf-8") as source:
            return source.read()
    except (OSError, UnicodeDecodeError) as error:
        raise Missing(f"cannot read {path}: {error}") from None


def read_json(path):
    try:
        return json.loads(read_text(path))
    except json.JSONDecodeError as error:
        raise Missing(f"{path} is not JSON: {error}") from None


def field(document, name, path):
    value = document.get(name) if isinstance(document, dict) else None
    if not isinstance(value, str) or not value.strip():
        raise Missing(f"{path} gives no {name}")
    return value.strip()


SYSTEM_DOC = "/usr/share/doc"


def debian_version(doc, package):
    """The installed version of a Debian package, from the first line of its changelog; for the
    system's own packages installed without their changelogs (a system that keeps only the
    copyright files), as dpkg knows it."""
    path = os.path.join(doc, package, "changelog.Debian.gz")
    if not os.path.exists(path) and os.path.realpath(doc) == SYSTEM_DOC:
        query = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                               capture_output=True, text=True, check=False)
        if query.returncode == 0 and query.stdout.strip():
            return query.stdout.strip()
    try:
        with gzip.open(path, "rt", encoding="utf-8") as changelog:
            first = changelog.readline()
    except (OSError, EOFError, UnicodeDecodeError) as error:
        raise Missing(f"cannot read {path}: {error}") from None
    match = re.match(r"\S+ \(([^)\s]+)\)", first)
    if not match:
        raise Missing(f"{path} does not begin with a version")
    return match.group(1)


def between(text, path, first, last=None):
    """The lines of text from the one that contains first up to (without) the one that
    contains last, or to the end; trimmed of blank lines around them."""
    lines = text.splitlines()
    start = next((i for i, line in enumerate(lines) if first in line), None)
    if start is None:
        raise Missing(f"{path} has no line with {first!r}")
    end = len(lines)
    if last is not None:
        end = next((i for i in range(start + 1, len(lines)) if last in lines[i]), None)
        if end is None:
            raise Missing(f"{path} has no line with {last!r} after {first!r}")
    return trimmed(lines[start:end])


def trimmed(lines):
    while lines and not lines[0].strip():
        lines = lines[1:]
    while lines and not lines[-1].strip():
        lines = lines[:-1]
    return "\n".join(line.rstrip() for line in lines)


# Debian's machine-readable copyright files: paragraphs of fields, continuation lines indented,
# "." for an empty line of a text.
def dep5_paragraphs(text):
    paragraphs = []
    for block in re.split(r"\n\s*\n", text):
        fields = {}
        name = None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name is not None:
                fields[name].append(line)
            elif ":" in line:
                name, value = line.split(":", 1)
                fields[name] = [value.strip()]
        if fields:
            paragraphs.append(fields)
    return paragraphs


def dep5_text(lines):
    out = []
    for line in lines:
        line = line[1:] if line[:1] in (" ", "\t") else line
        out.append("" if line.strip() == "." else line.replace("\\/", "/"))
    return trimmed(out)


def dep5_notice(path, patterns):
    """The copyright lines and licence text of the paragraphs whose Files field begins with
    each of the patterns, the licence texts taken from the stand-alone License paragraphs
    where the paragraph itself has none."""
    paragraphs = dep5_paragraphs(read_text(path))
    licences = {p["License"][0]: p["License"][1:] for p in paragraphs
                if "License" in p and "Files" not in p and len(p["License"]) > 1}
    parts = []
    for pattern in patterns:
        paragraph = next((p for p in paragraphs
                          if "Files" in p and p["Files"][0].split()[:1] == [pattern]), None)
        if paragraph is None or "Copyright" not in paragraph or "License" not in paragraph:
            raise Missing(f"{path} has no copyright and licence for {pattern}")
        name = paragraph["License"][0]
        body = paragraph["License"][1:] or licences.get(name)
        if not body:
            raise Missing(f"{path} has no text of the licence {name}")
        holders = [paragraph["Copyright"][0]] + [l.strip() for l in paragraph["Copyright"][1:]]
        copyright_lines = "\n".join("Copyright " + h if not h.lower().startswith(("copyright",
                                    "public")) else h for h in holders if h)
        files = " ".join(v.strip() for v in paragraph["Files"])
        heading = "" if files == "*" else textwrap.fill(f"Of the sources {files}:", 76) + "\n"
        parts.append(f"{heading}{copyright_lines}\nLicence: {name}\n\n{dep5_text(body)}")
    return "\n\n".join(parts)


def onnxruntime(deps, doc):
    package = os.path.join(deps, "notices", "onnxruntime", "package.json")
    record = os.path.join(deps, "notices", "onnxruntime", "copyright")
    about = read_json(package)
    version = field(about, "version", package)
    licence = field(about, "license", package)
    text = dep5_notice(record, ["*"])
    return {
        "name": f"ONNX Runtime {version}",
        "files": "onnxruntime.dll",
        "licence": licence,
        "source": f"the onnxruntime-node {version} package; its licence text as Debian's "
                  "copyright record of ONNX Runtime gives it",
        "text": text,
    }


def cmudict(deps, doc):
    package = os.path.join(deps, "notices", "cmudict", "package.json")
    licence_file = os.path.join(deps, "notices", "cmudict", "LICENSE")
    about = read_json(package)
    version = field(about, "version", package)
    name = field(about, "name", package)
    text = between(read_text(licence_file), licence_file, "The data files",
                   "The software is licensed under")
    if "Carnegie Mellon University" not in text:
        raise Missing(f"{licence_file} names no copyright holder of the data")
    return {
        "name": "The Carnegie Mellon Pronouncing Dictionary",
        "files": "cmudict.dict",
        "licence": "BSD-2-Clause",
        "source": f"the {name} {version} package",
        "text": text,
    }


def voice(deps, doc):
    path = os.path.join(doc, "flite", "copyright")
    version = debian_version(doc, "flite")
    text = between(read_text(path), path, "All other files are under following license",
                   "This Debian package is copyright")
    text = trimmed(text.splitlines()[2:])  # below the heading and its underline
    if "Carnegie Mellon University" not in text:
        raise Missing(f"{path} names no copyright holder of flite")
    return {
        "name": "The voice's sound",
        "files": "models\\en_US-hfc_male-medium.onnx, .onnx.data, .onnx.json",
        "licence": "flite's licence (Carnegie Mellon University)",
        "source": f"made from flite {version} (Debian's flite): its rms voice, said again on "
                  "one pitch, cut into pairs of sounds and evened in loudness, with the phone "
                  "lengths of its kal16 voice",
        "text": text,
    }


def own_dictionary(deps, doc):
    texts = []
    versions = []
    for package in ("scowl", "wamerican-huge"):
        path = os.path.join(doc, package, "copyright")
        versions.append(f"{package} {debian_version(doc, package)}")
        text = between(read_text(path), path, "Copyright: (extracted from the SCOWL README")
        text = trimmed(text.splitlines()[1:])
        if "Kevin Atkinson" not in text:
            raise Missing(f"{path} names no copyright holder of SCOWL")
        if text not in texts:
            texts.append(text)
    return {
        "name": "Narrix's own pronunciations",
        "files": "TavixPronunciations.dict",
        "licence": "SCOWL's licence (Kevin Atkinson and the authors of its sources)",
        "source": "its words from SCOWL's word lists (Debian's " + " and ".join(versions) + ")",
        "text": "\n\n".join(texts),
    }


def mingw_runtime(deps, doc):
    path = os.path.join(doc, "mingw-w64-x86-64-dev", "copyright")
    version = debian_version(doc, "mingw-w64-x86-64-dev")
    text = dep5_notice(path, ["*", "mingw-w64-crt/gdtoa/*",
                              "mingw-w64-libraries/winpthreads/*",
                              "mingw-w64-libraries/winpthreads/include/pthread.h"])
    return {
        "name": f"The MinGW-w64 runtime {version.split('-')[0]}",
        "files": "Narrix.exe, QXL_ADV.dll (built into them)",
        "licence": "ZPL-2.1, Lucent, MIT and BSD-3-Clause, by part",
        "source": f"Debian's mingw-w64-x86-64-dev {version}: the C runtime, its number "
                  "formatting and the threads library",
        "text": text,
    }


COMPONENTS = [onnxruntime, cmudict, voice, own_dictionary, mingw_runtime]


def notices(version, deps, doc):
    made, problems = [], []
    for component in COMPONENTS:
        try:
            made.append(component(deps, doc))
        except Missing as missing:
            problems.append(f"{component.__name__}: {missing}")
    if problems:
        raise Missing("\n".join(problems))
    title = f"Notices of the components that come with Narrix {version}"
    lines = [title, "=" * len(title), "",
             "Narrix comes with these components, each under its own licence, given below:", ""]
    lines += [f"  - {c['name']}: {c['files']}" for c in made]
    for c in made:
        lines += ["", RULE, c["name"], ""]
        for label, value in (("Files", c["files"]), ("Licence", c["licence"]),
                             ("From", c["source"])):
            lines += textwrap.wrap(value, 76, initial_indent=f"{label + ':':<9}",
                                   subsequent_indent=" " * 9)
        lines += ["", c["text"].expandtabs(8)]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--deps", required=True)
    parser.add_argument("--doc", default=SYSTEM_DOC)
    parser.add_argument("output")
    arguments = parser.parse_args()
    try:
        text = notices(arguments.version, arguments.deps, arguments.doc)
    except Missing as missing:
        for line in str(missing).splitlines():
            print(f"make_notices: no notice for {line}", file=sys.stderr)
        if os.path.exists(arguments.output):
            os.remove(arguments.output)
        return 1
    with open(arguments.output, "w", encoding="utf-8", newline="\r\n") as out:
        out.write(text)
    print(f"make_notices: {len(COMPONENTS)} components in {arguments.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
