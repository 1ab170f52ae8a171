# The files an installed Telvara consists of, relative to the prefix, in sorted order.
expected_files()
{
    local id=$1 size
    {
        echo "bin/telvara"
        echo "share/applications/$id.desktop"
        for size in 16 24 32 48 64 128 256; do
            echo "share/icons/hicolor/${size}x${size}/apps/$id.png"
        done
        echo "share/icons/hicolor/scalable/apps/$id.svg"
        echo "share/man/man1/telvara.1"
        echo "share/metainfo/$id.metainfo.xml"
    } | LC_ALL=C sort
}
