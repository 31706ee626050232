#!/usr/bin/python3
"""check_qxl_adv_exports.py QXL_ADV.dll

Checks the export table of the built library as the file holds it: a 64-bit DLL named
QXL_ADV.dll, ordinal base 1, exactly eleven named exports in alphabetical order with ordinals 1
to 11, ten forwarders to ADVAPI32 and EventSetInformation in the library's own code, and an
entry point in its code. Prints one line per check; exit status 1 when one fails."""
import sys

import pe_exports

EXPECTED = [
    "CloseServiceHandle",
    "EnumServicesStatusExW",
    "EventRegister",
    "EventSetInformation",
    "EventUnregister",
    "EventWriteTransfer",
    "OpenSCManagerW",
    "RegCloseKey",
    "RegOpenKeyExA",
    "RegQueryValueExA",
    "RegQueryValueExW",
]
OWN_CODE = {"EventSetInformation"}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        image = pe_exports.read(sys.argv[1])
    except (OSError, pe_exports.PEError) as error:
        sys.exit(f"check_qxl_adv_exports: {error}")

    failures = 0

    def check(passed, what):
        nonlocal failures
        print(f"  {'ok  ' if passed else 'FAIL'}  {what}")
        failures += not passed

    check(image.machine == pe_exports.MACHINE_AMD64 and image.is_dll,
          f"a 64-bit DLL (machine {image.machine:#x})")
    check(image.entry_point_executable, f"entry point in code (RVA {image.entry_point:#x})")
    check(image.dll_name == "QXL_ADV.dll", f"export table names {image.dll_name!r}")
    check(image.ordinal_base == 1, f"ordinal base {image.ordinal_base}")
    check(image.function_count == len(EXPECTED) and len(image.exports) == len(EXPECTED),
          f"{len(image.exports)} named exports, {image.function_count} addresses")
    names = [export.name for export in image.exports]
    check(names == EXPECTED, "the names in order: " + " ".join(names))
    for ordinal, name in enumerate(EXPECTED, start=1):
        export = next((e for e in image.exports if e.name == name), None)
        if export is None:
            check(False, f"{name} is exported")
        elif name in OWN_CODE:
            check(export.ordinal == ordinal and export.forwarder is None and export.executable,
                  f"{ordinal:2} {name}: code of the library (ordinal {export.ordinal}, "
                  f"RVA {export.rva:#x})")
        else:
            bound = f'forwarder "{export.forwarder}"' if export.forwarder else "not a forwarder"
            check(export.ordinal == ordinal and export.forwarder == f"ADVAPI32.{name}",
                  f"{ordinal:2} {name}: {bound} (ordinal {export.ordinal})")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
