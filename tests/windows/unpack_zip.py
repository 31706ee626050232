#!/usr/bin/python3
"""unpack_zip.py ZIP DIR

Unpacks a zip that holds one folder into DIR and prints the folder's name."""
import sys
import zipfile


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with zipfile.ZipFile(sys.argv[1]) as archive:
        tops = {name.split("/")[0] for name in archive.namelist()}
        if len(tops) != 1:
            sys.exit(f"{sys.argv[1]} holds {len(tops)} top-level entries, not one folder")
        archive.extractall(sys.argv[2])
    print(tops.pop())


if __name__ == "__main__":
    main()
