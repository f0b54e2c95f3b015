#!/usr/bin/env python3
"""Opens an encrypted Aegis vault file on its own, with Python's cryptography
package: scrypt for the password slot, AES-256-GCM for the master key and the
database. Prints one line per entry:
type, issuer, name, secret, algorithm, digits, period or counter (tab-separated).
The password is the first line of standard input. Exit 3: no slot opens."""
import base64
import json
import sys

from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.scrypt import Scrypt


def gcm_open(key, params, ciphertext):
    return AESGCM(key).decrypt(bytes.fromhex(params["nonce"]), ciphertext + bytes.fromhex(params["tag"]), None)


def main():
    password = sys.stdin.readline().rstrip("\n").encode("utf-8")
    with open(sys.argv[1], "rb") as f:
        vault = json.load(f)
    if vault["version"] != 1:
        sys.exit("not a version 1 vault")
    header = vault["header"]
    master = None
    for slot in header["slots"]:
        if slot["type"] != 1:
            continue
        kdf = Scrypt(salt=bytes.fromhex(slot["salt"]), length=32, n=slot["n"], r=slot["r"], p=slot["p"])
        try:
            master = gcm_open(kdf.derive(password), slot["key_params"], bytes.fromhex(slot["key"]))
            break
        except InvalidTag:
            continue
    if master is None:
        print("no slot opens with this password", file=sys.stderr)
        sys.exit(3)
    db = json.loads(gcm_open(master, header["params"], base64.b64decode(vault["db"], validate=True)))
    for entry in db["entries"]:
        info = entry["info"]
        moving = info["counter"] if entry["type"] == "hotp" else info["period"]
        print("\t".join([entry["type"], entry["issuer"], entry["name"], info["secret"], info["algo"],
                         str(info["digits"]), str(moving)]))


main()
