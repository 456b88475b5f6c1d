# Writes the service worker from sw.js.in for the files it keeps, in FOLDER:
# their cache is named by the version and a digest of them all, so that a
# build that changes any of them is a new worker, which browsers install.
# usage: cmake -DTEMPLATE=sw.js.in -DWORKER=sw.js -DVERSION=V -DFOLDER=DIR -DFILES=A;B... -P worker.cmake
set(sums "")
foreach(file IN LISTS FILES)
    file(SHA256 ${FOLDER}/${file} sum)
    string(APPEND sums "${sum}  ${file}\n")
endforeach()
string(SHA256 digest "${sums}")
string(SUBSTRING ${digest} 0 16 digest)
set(version ${VERSION})
list(TRANSFORM FILES REPLACE "^(.+)$" "'\\1'")
list(JOIN FILES ", " files)
configure_file(${TEMPLATE} ${WORKER} @ONLY)
