#!/usr/bin/python3
"""check_resources.py ZIP

Checks the resources of the Narrix.exe that the zip holds, read with icoutils: its icon group
(the first, so the system shows it as the program's icon) holds 32-bit images of 16, 32, 48 and
256 pixels, and its version information gives the project's version (CMakeLists.txt), as
numbers and as the texts FileVersion and ProductVersion."""
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = [16, 32, 48, 256]


def project_version():
    with open(os.path.join(HERE, "..", "..", "CMakeLists.txt"), encoding="utf-8") as cmake:
        found = re.search(r"project\(Narrix VERSION (\d+)\.(\d+)\.(\d+)", cmake.read())
    return tuple(int(part) for part in found.groups())


def icon_problems(exe, work):
    listing = subprocess.run(["wrestool", "-l", exe], capture_output=True, text=True,
                             check=True).stdout
    groups = re.findall(r"--type=14 --name=(\S+)", listing)
    if not groups:
        return ["no icon group"]
    problems = [] if groups[0] == "1" else [f"the first icon group is {groups[0]}, not 1"]
    subprocess.run(["wrestool", "-x", "-t", "14", "-n", groups[0], "-o", work, exe], check=True)
    icons = [os.path.join(work, name) for name in os.listdir(work) if name.endswith(".ico")]
    listed = subprocess.run(["icotool", "-l", icons[0]], capture_output=True, text=True,
                            check=True).stdout
    images = sorted(int(w) for w, d in re.findall(r"--width=(\d+) .*--bit-depth=(\d+)", listed)
                    if d == "32")
    if images != SIZES:
        problems.append(f"32-bit icon images of {images} pixels, not {SIZES}")
    return problems


def version_problems(exe, version):
    data = subprocess.run(["wrestool", "-x", "--raw", "-t", "16", exe], capture_output=True,
                          check=True).stdout
    problems = []
    fixed = data.find(struct.pack("<I", 0xFEEF04BD))
    if fixed < 0:
        return ["no version information"]
    ms, ls, product_ms, product_ls = struct.unpack_from("<4I", data, fixed + 8)
    numbers = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    if numbers != version + (0,) or (product_ms, product_ls) != (ms, ls):
        problems.append(f"version numbers {numbers}, not {version + (0,)}")
    text = data.decode("utf-16-le", errors="replace")
    dotted = ".".join(str(part) for part in version)
    for key in ("FileVersion", "ProductVersion"):
        found = re.search(key + "\0+([^\0]*)", text)
        if not found or found.group(1) != dotted:
            problems.append(f"{key} is {found.group(1) if found else 'missing'}, not {dotted}")
    if not re.search("ProductName\0+Narrix\0", text):
        problems.append("ProductName is not Narrix")
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    version = project_version()
    with tempfile.TemporaryDirectory() as work:
        with zipfile.ZipFile(sys.argv[1]) as archive:
            exe = archive.extract("Narrix/Narrix.exe", work)
        icons = os.path.join(work, "icons")
        os.mkdir(icons)
        problems = icon_problems(exe, icons) + version_problems(exe, version)
    if problems:
        sys.exit("check_resources: " + "; ".join(problems))
    print(f"check_resources: Narrix.exe has its icon at {SIZES} pixels and version "
          + ".".join(str(part) for part in version))


if __name__ == "__main__":
    main()
