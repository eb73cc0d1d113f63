#!/bin/sh
# ctfdump_test.sh CTFDUMP SAMPLE: the dump, save-as, rewrite and error paths.
set -eu
tool=$1
sample=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$tool" "$sample" > "$dir/full.json"
python3 - "$dir/full.json" <<'PY'
import json, sys
c = json.load(open(sys.argv[1]))
assert c["name"] == "Sample", c["name"]
assert c["categories"] == [{"number": 1, "name": "Music"}, {"number": 7, "name": "Text"}]
assert c["flags"] == ["", "Important", ""]
d, v = c["disks"]
assert [f["name"] for f in d["files"]] == ["readme.txt", "noDesc.bin"]
assert d["files"][0]["description"] == "Read me first"
assert d["virtualRoot"] is None and v["virtualRoot"] == "/home/user/music"
assert v["lostClusters"] == 17 and d["lastUpdated"] == 45000.5
deep = d["folders"][0]["folders"][0]["folders"][0]
assert deep["name"] == "Deep" and deep["files"][0]["size"] == 4294967291
PY

"$tool" --level1 "$sample" > "$dir/level1.json"
python3 - "$dir/level1.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))["disks"][0]
assert d["files"] == [] and d["folders"][0]["folders"] == []
PY

"$tool" --save-as "$dir/copy.ctf" "$sample"
cmp "$sample" "$dir/copy.ctf"
"$tool" --rewrite "$dir/rewrite.ctf" "$sample"
"$tool" "$dir/rewrite.ctf" > "$dir/rewrite.json"
cmp "$dir/full.json" "$dir/rewrite.json"

# A save to a folder that does not exist ends with the error; it never asks
# again for ever (the time limit stands for "never ends").
for mode in --save-as --rewrite; do
    rc=0
    timeout 30 "$tool" "$mode" "$dir/missing/copy.ctf" "$sample" > /dev/null 2> "$dir/err" || rc=$?
    [ "$rc" = 1 ]
    grep -q "Can not create this file for writing." "$dir/err"
    [ "$(wc -l < "$dir/err")" -lt 10 ]
    [ ! -e "$dir/missing" ]
done

echo "not a catalog" > "$dir/bad.ctf"
if "$tool" "$dir/bad.ctf" > /dev/null 2> "$dir/err"; then exit 1; fi
grep -q "This is not a valid catalog file!" "$dir/err"

# Help is help, not a file name; a folder and a named pipe are said to be so.
(cd "$dir" && "$tool" --help > help.txt)
grep -q "usage: ctfdump" "$dir/help.txt"
mkdir "$dir/folder.ctf"
mkfifo "$dir/pipe.ctf"
for kind in folder:folder "pipe:named pipe"; do
    if "$tool" "$dir/${kind%%:*}.ctf" > /dev/null 2> "$dir/err"; then exit 1; fi
    grep -q "This is a ${kind#*:}, not a catalog file!" "$dir/err"
done
# Save targets that are no catalog file, or a catalog no one may write: the
# save is refused with a reason, nothing is opened for writing or renamed,
# and no backup is made (the time limit stands for "never ends").
mkfifo "$dir/out-pipe.ctf"
cp "$sample" "$dir/readonly.ctf"
chmod 0444 "$dir/readonly.ctf"
targets="out-pipe.ctf:This is a named pipe, not a catalog file!
readonly.ctf:Can not create this file for writing."
if [ "$(id -u)" = 0 ] && mknod "$dir/out-dev.ctf" c 1 3 2> /dev/null; then
    targets="$targets
out-dev.ctf:This is a device, not a catalog file!"
fi
echo "$targets" | while IFS= read -r target; do
    name=${target%%:*}
    before=$(ls -li "$dir/$name")
    rc=0
    timeout 30 "$tool" --save-as "$dir/$name" "$sample" > /dev/null 2> "$dir/err" < /dev/null || rc=$?
    [ "$rc" = 1 ] || { echo "$name: exit $rc"; exit 1; }
    grep -qF "${target#*:}" "$dir/err" || { echo "$name:"; cat "$dir/err"; exit 1; }
    [ "$(ls -li "$dir/$name")" = "$before" ] || { echo "$name changed"; exit 1; }
    [ ! -e "$dir/${name%.ctf}.BAK" ] || { echo "$name: backup made"; exit 1; }
done
cmp "$sample" "$dir/readonly.ctf"
echo ok
