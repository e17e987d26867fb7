#!/usr/bin/env bash
# Signs the Windows programs, the driver package's catalog and the MSI with an Authenticode
# signature (osslsigncode), in place, then checks each signature.
#   sign-windows.sh FILE...          (default: vurova2.exe when built, vurova2-console.exe,
#                                     INF/VURova2/DUDido2Divuv.cat and vurova2.msi of build-windows/)
# A real certificate comes from the environment:
#   VUROVA2_SIGN_PKCS12    a PKCS#12 file with the key and its certificate chain, or
#   VUROVA2_SIGN_CERT      the certificate chain (PEM or DER) and
#   VUROVA2_SIGN_KEY       its private key (PEM or DER)
#   VUROVA2_SIGN_PASSWORD  the password of the key or the PKCS#12 file (optional)
#   VUROVA2_SIGN_CAFILE    the root the signatures are checked against (optional; default: the
#                          system's trusted roots)
#   VUROVA2_SIGN_TIMESTAMP an RFC 3161 time-stamping server's address (optional)
# With none of them it makes a throwaway test CA and code-signing certificate in
# build-windows/test-signing/ (or VUROVA2_SIGN_TEST_DIR) and says loudly that the files are signed
# with a test certificate: Windows trusts no such signature.
set -euo pipefail
files=()
for f in "$@"; do files+=("$(realpath -m "$f")"); done
cd "$(dirname "$0")/.."
out=build-windows
if [ ${#files[@]} -eq 0 ]; then
  [ -f $out/vurova2.exe ] && files+=($out/vurova2.exe)
  files+=($out/vurova2-console.exe $out/INF/VURova2/DUDido2Divuv.cat $out/vurova2.msi)
fi
for f in "${files[@]}"; do [ -f "$f" ] || { echo "sign-windows.sh: no $f (build it first: scripts/build-windows.sh)" >&2; exit 1; }; done

signer=()
cafile="${VUROVA2_SIGN_CAFILE:-/etc/ssl/certs/ca-certificates.crt}"
if [ -n "${VUROVA2_SIGN_PKCS12:-}" ]; then
  signer=(-pkcs12 "$VUROVA2_SIGN_PKCS12")
elif [ -n "${VUROVA2_SIGN_CERT:-}" ] && [ -n "${VUROVA2_SIGN_KEY:-}" ]; then
  signer=(-certs "$VUROVA2_SIGN_CERT" -key "$VUROVA2_SIGN_KEY")
elif [ -n "${VUROVA2_SIGN_CERT:-}${VUROVA2_SIGN_KEY:-}" ]; then
  echo "sign-windows.sh: VUROVA2_SIGN_CERT and VUROVA2_SIGN_KEY go together" >&2
  exit 1
else
  test_dir=${VUROVA2_SIGN_TEST_DIR:-$out/test-signing}
  mkdir -p $test_dir
  if [ ! -f $test_dir/signer.key ]; then
    openssl req -x509 -newkey rsa:3072 -nodes -days 30 -subj "/CN=vurova2 throwaway test CA" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
      -keyout $test_dir/ca.key -out $test_dir/ca.pem 2>/dev/null
    openssl req -newkey rsa:3072 -nodes -subj "/CN=Quillon Labs Ltd. (TEST SIGNATURE)" \
      -keyout $test_dir/signer.key -out $test_dir/signer.csr 2>/dev/null
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >$test_dir/signer.ext
    openssl x509 -req -in $test_dir/signer.csr -CA $test_dir/ca.pem -CAkey $test_dir/ca.key -CAcreateserial \
      -days 30 -extfile $test_dir/signer.ext -out $test_dir/signer.pem 2>/dev/null
  fi
  signer=(-certs $test_dir/signer.pem -key $test_dir/signer.key)
  cafile=$test_dir/ca.pem
  echo "*** sign-windows.sh: no certificate given (VUROVA2_SIGN_PKCS12, or VUROVA2_SIGN_CERT and VUROVA2_SIGN_KEY):"
  echo "*** signing with a THROWAWAY TEST certificate ($test_dir/signer.pem, CA $cafile)."
  echo "*** Windows does not trust these signatures; do not publish these files."
fi
[ -n "${VUROVA2_SIGN_PASSWORD:-}" ] && signer+=(-pass "$VUROVA2_SIGN_PASSWORD")
[ -n "${VUROVA2_SIGN_TIMESTAMP:-}" ] && signer+=(-ts "$VUROVA2_SIGN_TIMESTAMP")

for f in "${files[@]}"; do
  # osslsigncode writes a new file; a signature already there is replaced, not nested.
  if osslsigncode remove-signature -in "$f" -out "$f.unsigned" >/dev/null 2>&1; then
    chmod --reference="$f" "$f.unsigned"
    mv "$f.unsigned" "$f"
  else
    rm -f "$f.unsigned"
  fi
  osslsigncode sign "${signer[@]}" -h sha256 -n "VARovu Viz 2.0 Ididur Idudari" -i "http://www.quillonlabs.example" \
    -in "$f" -out "$f.signed" >/dev/null
  # The signed copy is written anew: it keeps the file's mode, so a program stays executable.
  chmod --reference="$f" "$f.signed"
  mv "$f.signed" "$f"
  if osslsigncode verify -CAfile "$cafile" -in "$f" >"$f.verify" 2>&1; then
    echo "signed and verified: $f"
  else
    cat "$f.verify"
    echo "sign-windows.sh: the signature of $f does not verify against $cafile" >&2
    exit 1
  fi
done
