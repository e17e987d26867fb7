// The key protocol and update engine in one include.
#pragma once
#include "key/challenge_exchange.h"
#include "key/challenge_generator.h"
#include "key/firmware_image.h"
#include "key/key_commands.h"
#include "key/key_connection.h"
#include "key/key_port.h"
#include "key/key_protocol.h"
#include "key/key_receiver.h"
#include "key/reply_event.h"
#include "key/update_sequence.h"
#include "key/update_support.h"
#include "key/versions.h"
