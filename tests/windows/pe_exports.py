#!/usr/bin/python3
"""pe_exports.py FILE.dll

Reads the export table of a 64-bit PE file and prints one line per named export: ordinal,
name, and either "-> DLL.Function" for a forwarder or "code at RVA" for an export whose
address lies in an executable section."""
import struct
import sys
from dataclasses import dataclass

IMAGE_FILE_DLL = 0x2000
IMAGE_SCN_MEM_EXECUTE = 0x20000000
MACHINE_AMD64 = 0x8664
PE32_PLUS = 0x20B


class PEError(Exception):
    pass


@dataclass
class Section:
    name: str
    address: int
    size: int
    raw_offset: int
    raw_size: int
    flags: int

    def holds(self, rva):
        return self.address <= rva < self.address + max(self.size, self.raw_size)


@dataclass
class Export:
    ordinal: int
    name: str
    rva: int
    forwarder: str | None  # "DLL.Function", or None for code of the file itself
    executable: bool  # the address lies in an executable section


@dataclass
class Image:
    machine: int
    is_dll: bool
    entry_point: int
    entry_point_executable: bool
    dll_name: str
    ordinal_base: int
    function_count: int
    exports: list  # named exports in the order of the name table


def read(path):
    with open(path, "rb") as f:
        data = f.read()

    def unpack(fmt, offset):
        size = struct.calcsize(fmt)
        if offset < 0 or offset + size > len(data):
            raise PEError(f"{path}: truncated at offset {offset:#x}")
        return struct.unpack_from(fmt, data, offset)

    if data[:2] != b"MZ":
        raise PEError(f"{path}: no MZ header")
    (pe,) = unpack("<I", 0x3C)
    if data[pe : pe + 4] != b"PE\0\0":
        raise PEError(f"{path}: no PE signature")
    machine, section_count, _, _, _, optional_size, characteristics = unpack("<HHIIIHH", pe + 4)
    optional = pe + 24
    (magic,) = unpack("<H", optional)
    if magic != PE32_PLUS:
        raise PEError(f"{path}: not a 64-bit (PE32+) image")
    (entry_point,) = unpack("<I", optional + 16)
    (directory_count,) = unpack("<I", optional + 108)
    if directory_count < 1:
        raise PEError(f"{path}: no data directories")
    export_rva, export_size = unpack("<II", optional + 112)

    sections = []
    for i in range(section_count):
        name, size, address, raw_size, raw_offset, _, _, _, _, flags = unpack(
            "<8sIIIIIIHHI", optional + optional_size + 40 * i
        )
        sections.append(
            Section(name.rstrip(b"\0").decode("ascii", "replace"), address, size, raw_offset,
                    raw_size, flags)
        )

    def section_of(rva):
        return next((s for s in sections if s.holds(rva)), None)

    def offset_of(rva):
        section = section_of(rva)
        if section is None or rva - section.address >= section.raw_size:
            raise PEError(f"{path}: RVA {rva:#x} is in no section's file data")
        return section.raw_offset + rva - section.address

    def string_at(rva):
        start = offset_of(rva)
        end = data.find(b"\0", start)
        if end < 0:
            raise PEError(f"{path}: unterminated string at RVA {rva:#x}")
        return data[start:end].decode("ascii")

    def executable(rva):
        section = section_of(rva)
        return section is not None and bool(section.flags & IMAGE_SCN_MEM_EXECUTE)

    if export_rva == 0:
        raise PEError(f"{path}: no export table")
    (_, _, _, _, name_rva, base, function_count, name_count, functions_rva, names_rva,
     ordinals_rva) = unpack("<IIHHIIIIIII", offset_of(export_rva))
    functions = unpack(f"<{function_count}I", offset_of(functions_rva)) if function_count else ()
    names = unpack(f"<{name_count}I", offset_of(names_rva)) if name_count else ()
    indexes = unpack(f"<{name_count}H", offset_of(ordinals_rva)) if name_count else ()

    exports = []
    for name_pointer, index in zip(names, indexes):
        if index >= function_count:
            raise PEError(f"{path}: name table points past the address table ({index})")
        rva = functions[index]
        forwarded = export_rva <= rva < export_rva + export_size
        exports.append(
            Export(base + index, string_at(name_pointer), rva,
                   string_at(rva) if forwarded else None, not forwarded and executable(rva))
        )
    return Image(machine, bool(characteristics & IMAGE_FILE_DLL), entry_point,
                 entry_point != 0 and executable(entry_point), string_at(name_rva), base,
                 function_count, exports)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        image = read(sys.argv[1])
    except (OSError, PEError) as error:
        sys.exit(f"pe_exports: {error}")
    print(f"{image.dll_name}: ordinal base {image.ordinal_base}, {image.function_count} addresses")
    for export in image.exports:
        target = f"-> {export.forwarder}" if export.forwarder else f"code at {export.rva:#x}"
        print(f"{export.ordinal:4} {export.name} {target}")


if __name__ == "__main__":
    main()
