# The files an installed Telvara consists of, relative to the prefix, in sorted order; with
# "package", also those only the Debian package carries.
expected_files()
{
    local id=$1 kind=${2:-} size
    {
        echo "bin/telvara"
        echo "share/applications/$id.desktop"
        echo "share/doc/telvara/copyright"
        for size in 16 24 32 48 64 128 256; do
            echo "share/icons/hicolor/${size}x${size}/apps/$id.png"
        done
        echo "share/icons/hicolor/scalable/apps/$id.svg"
        echo "share/man/man1/telvara.1.gz"
        echo "share/metainfo/$id.metainfo.xml"
        if [ "$kind" = package ]; then
            echo "share/doc/telvara/changelog.Debian.gz"
            echo "share/lintian/overrides/telvara"
        fi
    } | LC_ALL=C sort
}
