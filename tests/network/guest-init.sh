#!/bin/bash
# The first script of every guest of the lab, started by /sbin/lab-init from the host
# folder mounted on /host. The kernel command line hands it labname (server, desk1,
# desk2) and labip. It brings the network up, starts the servers or the clients' helpers,
# and then runs the host's commands: each file /host/q/NAME/ID.sh is run once, its output
# in ID.out and its exit status in ID.rc, written last.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root LANG=C.UTF-8
name=${labname:?}
queue=/host/q/$name
mkdir -p "$queue"
hostname "$name"
ip link set lo up
ip addr add "${labip:?}/24" dev eth0
ip link set eth0 up
printf '%s server\n%s desk1\n%s desk2\n' "$labserver" "$labdesk1" "$labdesk2" >> /etc/hosts
mkdir -p /run/rpcbind /var/lib/nfs/sm /var/lib/nfs/sm.bak /run/samba /var/log/samba

log() { echo "lab-init[$name]: $*" > /dev/console; }

if [[ $name == server ]]; then
    modprobe nfsd
    mount -t nfsd nfsd /proc/fs/nfsd
    # A short NFSv4 lease and grace, so that a stopped desk costs the lab 15 s, not the
    # default 90 s. Written before nfsd starts, which reads them then.
    echo 15 > /proc/fs/nfsd/nfsv4leasetime
    echo 15 > /proc/fs/nfsd/nfsv4gracetime
    mkdir -p /srv/office
    chmod 2777 /srv/office
    echo "/srv/office *(rw,sync,no_subtree_check,no_root_squash,fsid=1)" > /etc/exports
    rpcbind -w
    rpc.statd --no-notify
    exportfs -ra
    rpc.mountd
    rpc.nfsd 4
    # Samba as an office sets one up: one share, users' files and folders forced to the
    # group's modes.
    cat > /etc/samba/smb.conf << 'EOF'
[global]
    workgroup = LAB
    server role = standalone server
    server min protocol = SMB3_11
    disable netbios = yes
    smb ports = 445
    load printers = no
    printing = bsd
    printcap name = /dev/null
    log file = /var/log/samba/log.%m
    log level = 1
    include = /host/smb-global.conf
[office]
    path = /srv/office
    read only = no
    force create mode = 0660
    force directory mode = 2770
EOF
    useradd -M -s /usr/sbin/nologin desk
    printf 'lab-desk\nlab-desk\n' | smbpasswd -s -a desk > /dev/null
    chown desk /srv/office
    smbd -D
    log "servers started"
else
    modprobe nfs
    modprobe nfsv3
    modprobe nfsv4
    modprobe cifs
    rpcbind -w
    rpc.statd
    mkdir -p /mnt/office
    log "client helpers started"
fi
echo "up" > "$queue/ready"

while :; do
    for job in "$queue"/*.sh; do
        [[ -e $job ]] || continue
        id=${job%.sh}
        mv "$job" "$id.run"
        (
            bash "$id.run" > "$id.out" 2>&1
            echo $? > "$id.rc.tmp"
            mv "$id.rc.tmp" "$id.rc"
        ) &
    done
    sleep 0.1
done
