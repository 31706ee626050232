#!/usr/bin/python3
"""Installs a built voice's files into folders, keeping any voice put there by hand.

    install_voice.py SOURCE_DIR NAME DEST_DIR...

Copies SOURCE_DIR/NAME.onnx, SOURCE_DIR/NAME.onnx.json and, for a model that keeps its data
in a file beside it, SOURCE_DIR/NAME.onnx.data into each DEST_DIR in turn, each destination
from the one before it (so the second folder receives what the first one holds). A
destination's files are replaced only while they are missing or still exactly what this
installer wrote there; it records what it wrote in DEST_DIR/.NAME.installed (SHA-256 and file
name per line). A file that anyone else put or changed there keeps all of them as they are:
another voice dropped in place of the built one stays in use.
"""
import hashlib
import os
import sys


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def read_record(path):
    record = {}
    try:
        with open(path, encoding="utf-8") as lines:
            for line in lines:
                digest, _, name = line.strip().partition("  ")
                if name:
                    record[name] = digest
    except FileNotFoundError:
        pass
    return record


def copy(source, target):
    temporary = target + ".part"
    with open(source, "rb") as data, open(temporary, "wb") as out:
        out.write(data.read())
    os.replace(temporary, target)


def required_files(name):
    return [name + ".onnx", name + ".onnx.json"]


def voice_files(name):
    """Every file of a voice, those it may lack last."""
    return required_files(name) + [name + ".onnx.data"]


def install(source_dir, name, dest_dir):
    """Installs the voice into dest_dir unless a file there is not ours; True when installed."""
    record_path = os.path.join(dest_dir, "." + name + ".installed")
    record = read_record(record_path)
    foreign = [f for f in voice_files(name) if os.path.exists(os.path.join(dest_dir, f)) and
               record.get(f) != sha256(os.path.join(dest_dir, f))]
    if foreign:
        print(f"voice: keeping the voice in {dest_dir}: {', '.join(foreign)} "
              f"was not written by the voice installer")
        return False
    os.makedirs(dest_dir, exist_ok=True)
    files = [f for f in voice_files(name) if os.path.isfile(os.path.join(source_dir, f))]
    for f in set(voice_files(name)) - set(files):  # ours, and no longer part of the voice
        if os.path.exists(os.path.join(dest_dir, f)):
            os.remove(os.path.join(dest_dir, f))
    wanted = {f: sha256(os.path.join(source_dir, f)) for f in files}
    changed = [f for f in files if record.get(f) != wanted[f] or
               not os.path.exists(os.path.join(dest_dir, f))]
    for f in reversed(changed):  # the model last: it names the file of its data
        copy(os.path.join(source_dir, f), os.path.join(dest_dir, f))
    with open(record_path + ".part", "w", encoding="utf-8") as out:
        out.writelines(f"{wanted[f]}  {f}\n" for f in files)
    os.replace(record_path + ".part", record_path)
    if changed:
        print(f"voice: installed {name} in {dest_dir}")
    return True


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: install_voice.py SOURCE_DIR NAME DEST_DIR...")
    source, name = sys.argv[1], sys.argv[2]
    for dest in sys.argv[3:]:
        missing = [f for f in required_files(name) if not os.path.isfile(os.path.join(source, f))]
        if missing:
            print(f"voice: nothing to install into {dest}: {source} lacks {', '.join(missing)}")
            sys.exit(1 if source == sys.argv[1] else 0)
        install(source, name, dest)
        source = dest


if __name__ == "__main__":
    main()
