#!/usr/bin/env python3
"""Checks the cross-built setup.exe the way Windows will see it, since no test can run it here.

- a 64-bit Windows GUI program (no console window);
- its imports: every Win32 function the launcher calls, by its narrow (A) name and from its DLL;
  no wide (W) twin of them; nothing else but what the compiler's runtime needs, which is what
  RUNTIME_BASELINE.exe (the same launcher on a platform without Win32 calls, same compiler and
  options) imports, and that only from the launcher's DLLs and the C runtime (msvcrt.dll);
- its resources: the icon group 101 in Japanese with every icon it lists, and a manifest that
  asks to run as the invoker without UI access.

Usage: check_setup_exe.py SETUP.exe RUNTIME_BASELINE.exe
Prints what is wrong and exits with 1; quiet and 0 when all is well.
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

# The launcher's own Win32 calls, by the DLL that exports them.
LAUNCHER_CALLS = {
    'advapi32.dll': {'OpenSCManagerA', 'EnumServicesStatusA', 'CloseServiceHandle'},
    'kernel32.dll': {'GetProcessHeap', 'HeapAlloc', 'GetLastError', 'OutputDebugStringA',
                     'GetModuleFileNameA', 'WaitForSingleObject', 'GetExitCodeProcess',
                     'CloseHandle', 'lstrcmpA'},
    'user32.dll': {'MessageBoxA', 'wsprintfA'},
    'shlwapi.dll': {'PathFindFileNameA'},
    'shell32.dll': {'ShellExecuteExA'},
}
# Calls of the Windows layer beyond those: each pass over the services returns its block to the heap.
LAYER_HOUSEKEEPING = {'kernel32.dll': {'HeapFree'}}
# The runtime's own needs may come from these DLLs and the C runtime only: the program must start on a
# bare Windows with nothing beside it.
RUNTIME_DLLS = set(LAUNCHER_CALLS) | {'msvcrt.dll'}

IMAGE_FILE_MACHINE_AMD64 = 0x8664
PE32_PLUS = 0x20b
SUBSYSTEM_WINDOWS_GUI = 2
RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24
ICON_GROUP_ID = 101
LANG_JAPANESE = 0x411
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1


class PeFile:
    """The parts of a PE32+ image this check reads: header fields, imports and resources."""

    def __init__(self, path):
        with open(path, 'rb') as f:
            self.data = f.read()
        self.path = path
        if self.data[:2] != b'MZ':
            raise ValueError(f'{path}: not a Windows program (no MZ header)')
        pe = self.u32(0x3c)
        if self.data[pe:pe + 4] != b'PE\0\0':
            raise ValueError(f'{path}: no PE signature')
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from('<HHIIIHH', self.data, pe + 4)
        optional = pe + 24
        self.magic = self.u16(optional)
        self.subsystem = self.u16(optional + 68)
        directories = optional + 112
        self.import_rva, self.import_size = struct.unpack_from('<II', self.data, directories + 8)
        self.resource_rva, self.resource_size = struct.unpack_from('<II', self.data, directories + 16)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            _, virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from(
                '<8sIIII', self.data, table + 40 * i)
            self.sections.append((virtual_address, max(virtual_size, raw_size), raw_pointer))

    def u16(self, offset):
        return struct.unpack_from('<H', self.data, offset)[0]

    def u32(self, offset):
        return struct.unpack_from('<I', self.data, offset)[0]

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError(f'{self.path}: address {rva:#x} lies in no section')

    def text(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b'\0', start)].decode('ascii')

    def imports(self):
        """{dll name in lower case: set of function names}; ordinals as '#n'."""
        found = {}
        if self.import_rva == 0:
            return found
        descriptor = self.offset(self.import_rva)
        while True:
            lookup, _, _, name, thunks = struct.unpack_from('<IIIII', self.data, descriptor)
            if name == 0:
                return found
            functions = found.setdefault(self.text(name).lower(), set())
            entry = self.offset(lookup or thunks)
            while True:
                value = struct.unpack_from('<Q', self.data, entry)[0]
                if value == 0:
                    break
                if value & (1 << 63):
                    functions.add(f'#{value & 0xffff}')
                else:
                    functions.add(self.text((value & 0x7fffffff) + 2))
                entry += 8
            descriptor += 20

    def resources(self):
        """{(type, id, language): bytes} for resources with numeric type and id."""
        found = {}
        if self.resource_rva == 0:
            return found
        base = self.offset(self.resource_rva)

        def entries(directory):
            named, numbered = struct.unpack_from('<HH', self.data, base + directory + 12)
            for i in range(named + numbered):
                key, value = struct.unpack_from('<II', self.data, base + directory + 16 + 8 * i)
                yield (None if key & 0x80000000 else key), value

        for kind, types in entries(0):
            for ident, names in entries(types & 0x7fffffff):
                for language, leaf in entries(names & 0x7fffffff):
                    if kind is None or ident is None or leaf & 0x80000000:
                        continue
                    rva, size = struct.unpack_from('<II', self.data, base + leaf)
                    start = self.offset(rva)
                    found[(kind, ident, language)] = self.data[start:start + size]
        return found


def check_header(exe):
    problems = []
    if exe.machine != IMAGE_FILE_MACHINE_AMD64 or exe.magic != PE32_PLUS:
        problems.append(f'not a 64-bit x86 program (machine {exe.machine:#x}, magic {exe.magic:#x})')
    if exe.subsystem != SUBSYSTEM_WINDOWS_GUI:
        problems.append(f'subsystem {exe.subsystem}, not a GUI program ({SUBSYSTEM_WINDOWS_GUI}): '
                        'a console window would open')
    return problems


def check_imports(exe, baseline):
    problems = []
    imports = exe.imports()
    runtime = baseline.imports()
    for dll, functions in sorted(LAUNCHER_CALLS.items()):
        for function in sorted(functions - imports.get(dll, set())):
            problems.append(f'{function} is not imported from {dll}: a call of the launcher is missing')
    every_call = {f for functions in LAUNCHER_CALLS.values() for f in functions}
    for dll, functions in sorted(imports.items()):
        allowed = (LAUNCHER_CALLS.get(dll, set()) | LAYER_HOUSEKEEPING.get(dll, set())
                   | runtime.get(dll, set()))
        if dll not in RUNTIME_DLLS:
            problems.append(f'{dll} is imported ({", ".join(sorted(functions))}): only '
                            f'{", ".join(sorted(RUNTIME_DLLS))} may be')
            continue
        for function in sorted(functions - allowed):
            if function.endswith('W') and function[:-1] + 'A' in every_call:
                problems.append(f'{function} from {dll}: the wide-character twin of '
                                f'{function[:-1]}A; the launcher passes narrow code-page texts')
            else:
                problems.append(f'{function} from {dll}: not a call of the launcher '
                                'nor of the runtime')
    return problems


def check_resources(exe):
    problems = []
    resources = exe.resources()
    group = resources.get((RT_GROUP_ICON, ICON_GROUP_ID, LANG_JAPANESE))
    if group is None:
        others = sorted((i, lang) for (kind, i, lang) in resources if kind == RT_GROUP_ICON)
        problems.append(f'no icon group {ICON_GROUP_ID} in Japanese ({LANG_JAPANESE:#x}); '
                        f'icon groups present (id, language): {others}')
    else:
        reserved, kind, count = struct.unpack_from('<HHH', group, 0)
        if reserved != 0 or kind != 1 or count == 0 or len(group) < 6 + 14 * count:
            problems.append(f'icon group {ICON_GROUP_ID} is not a well-formed list of icons')
        else:
            icons = {i for (k, i, _) in resources if k == RT_ICON}
            for n in range(count):
                width, height, _, _, _, _, size, ident = struct.unpack_from('<BBBBHHIH', group, 6 + 14 * n)
                if ident not in icons:
                    problems.append(f'icon group {ICON_GROUP_ID} lists icon {ident} '
                                    f'({width or 256}x{height or 256}), which is missing')
    manifests = [data for (kind, i, _), data in resources.items()
                 if kind == RT_MANIFEST and i == CREATEPROCESS_MANIFEST_RESOURCE_ID]
    if len(manifests) != 1:
        problems.append(f'{len(manifests)} application manifests (resource 24/1), expected one')
        return problems
    try:
        root = ElementTree.fromstring(manifests[0])
    except ElementTree.ParseError as error:
        return problems + [f'the manifest is not well-formed XML: {error}']
    levels = [e for e in root.iter() if e.tag.rsplit('}', 1)[-1] == 'requestedExecutionLevel']
    if len(levels) != 1:
        problems.append(f'the manifest has {len(levels)} requestedExecutionLevel elements, expected one')
    elif levels[0].get('level') != 'asInvoker' or levels[0].get('uiAccess', 'false') != 'false':
        problems.append(f'the manifest asks for level={levels[0].get("level")!r} '
                        f'uiAccess={levels[0].get("uiAccess")!r}, not asInvoker without UI access')
    return problems


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    exe, baseline = PeFile(argv[1]), PeFile(argv[2])
    problems = check_header(exe) + check_imports(exe, baseline) + check_resources(exe)
    for problem in problems:
        print(f'{argv[1]}: {problem}', file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
