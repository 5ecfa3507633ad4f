# The controller link: link thread and socket, link object with its request
# slots and the command-word dispatcher, and the current robot selection.
ovk_component(ovk_link
  SOURCES sendgate.cpp tcpsocket.cpp tcpconnectmoduleprivate.cpp tcpconnectmodule.cpp commanddispatch.cpp
          ../../RobotModule/src/morerobot.cpp
  HEADERS sendgate.h tcpsocket.h tcpconnectmoduleprivate.h tcpconnectmodule.h commandtable.h ovk/hostbacklog.h ovk/stoprequests.h
          ../../RobotModule/src/morerobot.h
  DEPENDS ovk_wire)
target_include_directories(ovk_link PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/../../RobotModule/src>)
