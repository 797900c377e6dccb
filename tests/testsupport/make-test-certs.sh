#!/bin/sh
# Generates the test CA and the certificates of the test peers.
# Usage: make-test-certs.sh <output dir> <names file>
# Test material only: the keys are created at build time, never committed.
#   ca.pem                      the test CA the client is told to trust
#   server.pem, server.key      the names of <names file>, signed by the test CA
#   wrong-name.pem, .key        signed by the same CA for a name no test uses,
#                               served for hosts a scenario picks
#   other-ca.pem                a second CA the client must not trust
set -eu
out=$1
names=$2
mkdir -p "$out"
cd "$out"
umask 077
san=$(grep -v '^[[:space:]]*\(#\|$\)' "$names" | paste -sd, -)
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
  -subj "/CN=Lumvaren Test CA" -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

# sign <base name> <common name> <subjectAltName>
sign() {
  openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=$2" -keyout "$1.key" -out "$1.csr" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -sha256 -days 3650 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}
sign server "lumvaren test peer" "$san"
sign wrong-name "not-this-host.invalid" "DNS:not-this-host.invalid"

# A second CA the client must not trust, for the negative tests.
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
  -subj "/CN=Untrusted Test CA" -keyout other-ca.key -out other-ca.pem 2>/dev/null
rm -f ca.srl
chmod 644 ca.pem server.pem wrong-name.pem other-ca.pem
