// Reads echo_child.exe's version resource back as Windows programs read it,
// with GetFileVersionInfo, and checks the version, the product name and the
// licence against the project's.
//   version_resource_test PROGRAM VERSION
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Counts the checks that did not hold. A failed check does not end the run, so one run reports
// each mismatch, and main turns any count above zero into exit status 1.
int failures = 0;

void expect(bool holds, const char* what, const std::string& got) {
    if (!holds) {
        fprintf(stderr, "version resource: %s; got \"%s\"\n", what, got.c_str());
        ++failures;
    }
}

// Looks in this one string table only, so a value stored under another language or code page gives
// "(none)", as an empty one does. That text equals none of the values main wants, so the check
// that follows fails and prints it.
std::string string_value(const std::vector<char>& info, const char* name) {
    std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0)
        return "(none)";
    // The length may count the terminating zero, which would make the comparisons with == fail, so
    // the copy ends at the first zero and never runs past length.
    return std::string(value, strnlen(value, length));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: version_resource_test PROGRAM VERSION\n");
        return 2;
    }
    const char* program = argv[1];
    const std::string version = argv[2];
    DWORD size = GetFileVersionInfoSizeA(program, nullptr);
    if (size == 0) {
        fprintf(stderr, "version resource: %s has none (error %lu)\n", program, GetLastError());
        return 1;
    }
    std::vector<char> info(size);
    if (!GetFileVersionInfoA(program, 0, size, info.data())) {
        fprintf(stderr, "version resource: GetFileVersionInfo failed (error %lu)\n", GetLastError());
        return 1;
    }

    // VerQueryValue points this into info's own memory, so info must stay alive and unchanged
    // while fixed is read, and nothing is freed.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
        fprintf(stderr, "version resource: no fixed file information\n");
        return 1;
    }
    unsigned major = 0, minor = 0, patch = 0;
    // Parts that VERSION lacks stay 0.
    sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &patch);
    char numbers[64];
    snprintf(numbers, sizeof numbers, "%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
             HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    // Each 32-bit half packs two 16-bit numbers, the earlier one high: 1.2.3 must give 0x00010002
    // and 0x00030000, so a fourth number other than 0 fails too.
    expect(fixed->dwFileVersionMS == (major << 16 | minor) && fixed->dwFileVersionLS == patch << 16,
           ("the file version is " + version + ".0").c_str(), numbers);
    expect(fixed->dwProductVersionMS == fixed->dwFileVersionMS && fixed->dwProductVersionLS == fixed->dwFileVersionLS,
           "the product version is the file version", numbers);
    expect(fixed->dwFileType == VFT_APP, "the file type is an application", std::to_string(fixed->dwFileType));

    std::string value = string_value(info, "FileVersion");
    expect(value == version, ("FileVersion is " + version).c_str(), value);
    value = string_value(info, "ProductVersion");
    expect(value == version, ("ProductVersion is " + version).c_str(), value);
    value = string_value(info, "ProductName");
    expect(value == "echo_child", "ProductName is echo_child", value);
    value = string_value(info, "OriginalFilename");
    expect(value == "echo_child.exe", "OriginalFilename is echo_child.exe", value);
    value = string_value(info, "LegalCopyright");
    expect(value.find("Copyright (c)") == 0 && value.find("MIT licence") != std::string::npos,
           "LegalCopyright names the copyright and the MIT licence", value);
    if (failures == 0) printf("version resource: %s, echo_child %s\n", numbers, version.c_str());
    return failures == 0 ? 0 : 1;
}
