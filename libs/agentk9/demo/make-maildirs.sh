#!/usr/bin/env bash
# Demo mailboxes for libagentk9.so: Maildir trees for extensions 201 and 202
# of the simulated exchange (the first two of its default [Mailboxes]),
# holding voice, fax and SMS messages, and a configuration file for them.
#
#   make-maildirs.sh DEST                       DEST/maildir/201, DEST/maildir/202,
#                                               DEST/agentk9.conf, DEST/sendmail
#   make-maildirs.sh DEST deliver EXT KIND      one more message (KIND sms, voice or fax)
#   make-maildirs.sh DEST read EXT              the oldest unread message of EXT marked seen
#
# The configuration sends 'I' mail through DEST/sendmail, a copy of
# sendmail-standin that keeps each mail in DEST/sent-mail; SMS ('Q') files
# land in DEST/sms-outgoing, the other address types in DEST/mail-outgoing.
# Counts after creation: 201 voice 2, fax 1, SMS 2; 202 voice 1, fax 2, SMS 1.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dest=${1:?usage: $0 DEST [deliver EXT KIND | read EXT]}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
counter=0

next_name() {  # sets name; Maildir style: time, random, pid, counter, host
  counter=$((counter + 1))
  name="$(date +%s).M${RANDOM}P$$Q${counter}.vesta-demo"
}

# Maildir delivery: written under tmp/, then moved into new/ whole.
deliver_text() {  # FOLDER CONTENT
  local folder=$1
  next_name
  printf '%s\n' "$2" > "$folder/tmp/$name"
  mv "$folder/tmp/$name" "$folder/new/$name"
}

headers() {  # FROM SUBJECT
  printf 'From: %s\nTo: mailbox@vesta-demo\nSubject: %s\nDate: %s\nMIME-Version: 1.0\n' \
    "$1" "$2" "$(LC_ALL=C date -R)"
}

attachment_message() {  # FROM SUBJECT TEXT MEDIA-TYPE FILE-NAME
  headers "$1" "$2"
  printf 'Content-Type: multipart/mixed; boundary="vesta-demo-part"\n\n'
  printf -- '--vesta-demo-part\nContent-Type: text/plain; charset=UTF-8\n\n%s\n' "$3"
  printf -- '--vesta-demo-part\nContent-Type: %s; name="%s"\n' "$4" "$5"
  printf 'Content-Transfer-Encoding: base64\nContent-Disposition: attachment; filename="%s"\n\n' "$5"
  printf 'UklGRiQAAABXQVZFZm10IBAAAAABAAEAQB8AAIA+AAACABAAZGF0YQAAAAA=\n'
  printf -- '--vesta-demo-part--\n'
}

message_of() {  # KIND
  case $1 in
    sms) headers "+420603123456 <sms@vesta-demo>" "SMS"
         printf 'Content-Type: text/plain; charset=UTF-8\n\nCall me back, please.\n' ;;
    voice) attachment_message "voicemail@vesta-demo" "Voice message" \
             "A voice message of 12 seconds." audio/x-wav message.wav ;;
    fax) attachment_message "fax@vesta-demo" "Fax" "A fax of 1 page." application/pdf fax.pdf ;;
    *) echo "unknown kind: $1 (sms, voice or fax)" >&2; exit 2 ;;
  esac
}

make_maildir() {  # EXT
  mkdir -p "$dest/maildir/$1/tmp" "$dest/maildir/$1/new" "$dest/maildir/$1/cur"
}

write_config() {
  cat > "$dest/agentk9.conf" <<CONF
# libagentk9.so configuration of the demo (make-maildirs.sh).
[transport]
sendmail = $dest/sendmail
sendmail_timeout = 10
sms_spool = $dest/sms-outgoing
mail_spool = $dest/mail-outgoing
from = Vesta Agent <vesta-agent@localhost>

[mailbox]
name = Reception
number = 201
maildir = $dest/maildir/201

[mailbox]
name = Sales
number = 202
maildir = $dest/maildir/202
CONF
}

create() {
  rm -rf "$dest/maildir"
  make_maildir 201
  make_maildir 202
  mkdir -p "$dest/sms-outgoing" "$dest/mail-outgoing"
  cp "$here/sendmail-standin" "$dest/sendmail"
  for kind in voice voice fax sms sms; do deliver_text "$dest/maildir/201" "$(message_of $kind)"; done
  for kind in voice fax fax sms; do deliver_text "$dest/maildir/202" "$(message_of $kind)"; done
  # A message already read is no longer waiting: it does not count.
  next_name
  message_of sms > "$dest/maildir/201/cur/$name:2,S"
  write_config
  echo "demo mailboxes in $dest/maildir, configuration $dest/agentk9.conf"
}

mark_read() {  # EXT
  local folder=$dest/maildir/$1 path base
  for path in "$folder"/new/* "$folder"/cur/*; do
    [ -f "$path" ] || continue
    base=${path##*/}
    case $base in *:2,*S*) continue ;; esac
    mv "$path" "$folder/cur/${base%%:*}:2,S"
    return
  done
  echo "no unread message in $folder" >&2
  exit 1
}

case ${2:-create} in
  create) create ;;
  deliver) deliver_text "$dest/maildir/${3:?EXT}" "$(message_of "${4:?KIND}")" ;;
  read) mark_read "${3:?EXT}" ;;
  *) echo "usage: $0 DEST [deliver EXT KIND | read EXT]" >&2; exit 2 ;;
esac
