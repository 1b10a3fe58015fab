#!/usr/bin/env python3
"""Signs copies of the fake installer for the update tests, with openssl
and osslsigncode:

  signed.exe        signed by "Vantor Deveda Test Signer"
  other-signer.exe  signed by "Someone Else"
  tampered.exe      signed.exe with one byte of its code changed afterwards

    make_signed_installers.py FAKE_INSTALLER OUT_FOLDER
"""
import os
import subprocess
import sys


def certificate(out, name, stem):
    key, cert = os.path.join(out, stem + ".key"), os.path.join(out, stem + ".pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "3650", "-subj", "/CN=" + name, "-addext", "extendedKeyUsage=codeSigning",
                    "-addext", "keyUsage=digitalSignature"], check=True, capture_output=True)
    return key, cert


def sign(program, key, cert, out):
    if os.path.exists(out):
        os.remove(out)
    subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256", "-in", program,
                    "-out", out], check=True, capture_output=True)


def main():
    program, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    signed = os.path.join(out, "signed.exe")
    sign(program, *certificate(out, "Vantor Deveda Test Signer", "test-signer"), signed)
    sign(program, *certificate(out, "Someone Else", "someone-else"), os.path.join(out, "other-signer.exe"))
    data = bytearray(open(signed, "rb").read())
    data[0x1400] ^= 0xFF  # inside the first section, which the signature's image digest covers
    with open(os.path.join(out, "tampered.exe"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
