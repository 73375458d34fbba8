/*
 * Declares B without defining it and includes no other header.
 */
#pragma once
class B;
