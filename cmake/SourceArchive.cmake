# Run by the target source_archive (cmake -P): writes FOLDER/NAME-src.tar.xz, the
# committed tree (git archive of HEAD) under NAME/. Changes not committed are not in
# it, and it says so. Outside a git checkout of its own (a tree unpacked from such an
# archive) it writes nothing: that tree is the source.
file(REAL_PATH ${SOURCE} source)
set(top)
if(GIT)
  execute_process(COMMAND ${GIT} rev-parse --show-toplevel
    WORKING_DIRECTORY ${source} OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT top STREQUAL source)
  message("${source} is not a git checkout (or git is missing): no ${NAME}-src.tar.xz written; this tree is the source")
  return()
endif()
set(archive ${FOLDER}/${NAME}-src.tar.xz)

# Those of an earlier version go, so that the folder holds the one of its packages.
file(GLOB earlier ${FOLDER}/tolvane-*-src.tar.xz)
if(earlier)
  file(REMOVE ${earlier})
endif()
execute_process(COMMAND ${GIT} -c "tar.tar.xz.command=xz -6 -c" archive --format=tar.xz
    --prefix=${NAME}/ --output=${archive}.part HEAD
  WORKING_DIRECTORY ${SOURCE} COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${archive}.part ${archive})
execute_process(COMMAND ${GIT} rev-parse --short HEAD
  WORKING_DIRECTORY ${SOURCE} OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE)
message("made ${archive} from commit ${commit}")
execute_process(COMMAND ${GIT} status --porcelain
  WORKING_DIRECTORY ${SOURCE} OUTPUT_VARIABLE changes)
if(changes)
  message("warning: the work tree has changes not committed, and ${NAME}-src.tar.xz holds none of them:\n${changes}")
endif()
