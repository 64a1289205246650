# The host's script for the install stick, sourced by bash: mount_usb_key DIR mounts the first
# removable disk whose first partition holds a pcfs file system at DIR.
mount_usb_key() {
	local disk
	for disk in $(/usr/bin/disklist -r); do
		if [[ "$(/usr/sbin/fstyp "/dev/dsk/${disk}p1" 2>/dev/null)" == pcfs ]]; then
			mkdir -p "$1" && /usr/sbin/mount -F pcfs -o rw "/dev/dsk/${disk}p1" "$1"
			return
		fi
	done
	echo "no USB key found" >&2
	return 1
}
