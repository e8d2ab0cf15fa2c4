#!/usr/bin/env python3
"""Orvane.app's Info.plist, written from its template as the Apple build
writes it: a valid property list with no Dock icon, the version keys, and the
telemetry and update entries only when the build sets them.
Usage: info_plist_test.py SOURCE_DIR WORK_DIR APP_ID VERSION BUILD_NUMBER"""
import os
import plistlib
import subprocess
import sys

source, work, app_id, version, build_number = sys.argv[1:6]
os.makedirs(work, exist_ok=True)
failures = []


def written(name, telemetry="", feed="", key=""):
    output = os.path.join(work, name + ".plist")
    subprocess.run(["cmake", f"-DSOURCE_DIR={source}", f"-DOUTPUT={output}", f"-DAPP_ID={app_id}",
                    f"-DVERSION={version}", f"-DBUILD_NUMBER={build_number}", f"-DTELEMETRY={telemetry}",
                    f"-DFEED={feed}", f"-DKEY={key}", "-P",
                    os.path.join(source, "tests/install/WriteInfoPlist.cmake")], check=True)
    with open(output, "rb") as file:
        return plistlib.load(file)


def expect(name, actual, expected):
    if actual != expected:
        failures.append(f"{name}: {actual!r}, expected {expected!r}")


plain = written("plain")
expected_keys = {
    "CFBundleExecutable": "Orvane",
    "CFBundleIdentifier": app_id,
    "CFBundleName": "Orvane",
    "CFBundlePackageType": "APPL",
    "CFBundleShortVersionString": version,
    "CFBundleVersion": build_number,
    "CFBundleIconFile": "Orvane.icns",
    "LSUIElement": True,
    "LSMinimumSystemVersion": "14.0",
}
for key, value in expected_keys.items():
    expect(f"plain {key}", plain.get(key), value)
for key in ("OrvaneTelemetryEndpoint", "SUFeedURL", "SUPublicEDKey"):
    expect(f"plain has {key}", key in plain, False)

configured = written("configured", telemetry="https://telemetry.example.test",
                     feed="https://updates.example.test/appcast.xml?channel=a&b=<c>", key="c2lnbmluZyBrZXk=")
expect("endpoint", configured.get("OrvaneTelemetryEndpoint"),
       "https://telemetry.example.test/functions/v1/telemetry-events")
expect("feed", configured.get("SUFeedURL"), "https://updates.example.test/appcast.xml?channel=a&b=<c>")
expect("key", configured.get("SUPublicEDKey"), "c2lnbmluZyBrZXk=")
expect("configured LSUIElement", configured.get("LSUIElement"), True)

only_feed = written("only-feed", feed="https://updates.example.test/appcast.xml")
expect("only the feed", sorted(set(only_feed) - set(plain)), ["SUFeedURL"])

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print("Info.plist: valid, no Dock icon, version keys, optional entries only when set")
