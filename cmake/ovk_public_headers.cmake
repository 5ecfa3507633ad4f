# The headers a host program includes; `cmake --install` puts these, and no
# others, into include/ovk_host. They are:
# - the C interface: ovk_host.h and the message callback's showmessage.h;
# - the Robot facade of a Qt host: robot.h and the robot kinds it uses;
# - the job model: job programs, positions, conditions, motion parameters,
#   every instruction family and the factory that builds instructions from
#   JSON, and the result codes of the job-file reader (jobopen.h).
# Everything else is the library's own: the controller link and its socket,
# the command table, the current-robot selection, the file channel, the
# wire primitives, the parser's and the instruction tables' helpers, the
# job-file reader's and writer's own functions (jobfile.h). A host
# that included one of those would depend on how the library is built
# inside.
set(OVK_INSTALLED_HEADER_NAMES
  ovk_host.h showmessage.h
  robot.h robottype.h
  program.h command.h commandkinds.h commandfactory.h robotpos.h condition.h
  motionparams.h movecommand.h
  callcommands.h compoundmovecommands.h conveyorcommands.h flowcommands.h iocommands.h
  lasercommands.h messagingcommands.h modbuscommands.h palletcommands.h poscalcommands.h
  presscommands.h punchcommands.h seamcommands.h speedframecommands.h spraycommands.h
  timingcommands.h variablecommands.h visioncommands.h weldcommands.h
  jobopen.h)

# ovk_installed_headers(out): the full paths of the installed headers, found
# by name among the components' headers (OVK_COMPONENT_HEADERS). Stops the
# configuration when a name is missing or found twice, or when an installed
# header includes ("...") one of the library's headers that is not
# installed: the installed tree would not compile.
function(ovk_installed_headers out)
  set(paths "")
  foreach(name ${OVK_INSTALLED_HEADER_NAMES})
    set(found "")
    foreach(h ${OVK_COMPONENT_HEADERS})
      get_filename_component(hname "${h}" NAME)
      if(hname STREQUAL name)
        list(APPEND found "${h}")
      endif()
    endforeach()
    list(LENGTH found n)
    if(NOT n EQUAL 1)
      message(FATAL_ERROR "installed header ${name}: ${n} component headers of that name (${found})")
    endif()
    list(APPEND paths ${found})
  endforeach()
  foreach(h ${paths})
    file(STRINGS "${h}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${line}")
      if(NOT inc IN_LIST OVK_INSTALLED_HEADER_NAMES)
        message(FATAL_ERROR "${h} includes \"${inc}\", which is not installed "
          "(cmake/ovk_public_headers.cmake): add it there if hosts need it, or keep it out of the public header")
      endif()
    endforeach()
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()
