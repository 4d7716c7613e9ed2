# cmake -DTTL=<bundle>/dsp.ttl -P TidyLv2Description.cmake
# The format's description writer always gives the maker a foaf:mbox, empty
# when the plug-in names no e-mail; an empty IRI resolves to the path of the
# description file itself, which hosts then show as the maker's address. We
# name no e-mail, so the property goes.
file(READ "${TTL}" text)
string(REGEX REPLACE "[ \t]*foaf:mbox <> ;\n" "" text "${text}")
file(WRITE "${TTL}" "${text}")
