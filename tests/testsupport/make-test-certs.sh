#!/bin/sh
# Generates the test CA and the server certificate of the test peers.
# Usage: make-test-certs.sh <output dir> <names file>
# Test material only: the keys are created at build time, never committed.
set -eu
out=$1
names=$2
mkdir -p "$out"
cd "$out"
san=$(grep -v '^[[:space:]]*\(#\|$\)' "$names" | paste -sd, -)
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
  -subj "/CN=Lumvaren Test CA" -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=lumvaren test peer" \
  -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' "$san" > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -sha256 -days 3650 \
  -extfile server.ext -out server.pem 2>/dev/null
# A second CA the client must not trust, for the negative tests.
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
  -subj "/CN=Untrusted Test CA" -keyout other-ca.key -out other-ca.pem 2>/dev/null
rm -f server.csr server.ext ca.srl
