"""jcs_canonicalize, payload_plain_hash and merkle_root: results checked against
an independent computation with hashlib, and every failure text."""
import hashlib

import pytest

from kestrune_embedded import jcs_canonicalize, merkle_root, payload_plain_hash

PAD = hashlib.sha256(b"ZEL_PAD_LEAF_V1").digest()


def node(left, right):
    return hashlib.sha256(b"ZEL_NODE_V1" + left + right).digest()


def leaf(i):
    return hashlib.sha256(bytes([i])).digest()


class TestJcsCanonicalize:
    def test_canonical_bytes(self):
        out = jcs_canonicalize(' { "b" : 1 , "a" : [ 1.0 , -0 ] } ')
        assert type(out) is bytes
        assert out == b'{"a":[1,0],"b":1}'

    def test_blank_surroundings_accepted(self):
        assert jcs_canonicalize(' \n\t"x"\r\n ') == b'"x"'

    def test_repeated_key_keeps_last_value(self):
        assert jcs_canonicalize('{"a":1,"a":2}') == b'{"a":2}'

    def test_non_ascii_is_utf8(self):
        assert jcs_canonicalize('"é€"') == '"é€"'.encode()

    @pytest.mark.parametrize("text", ["1 2", "{} x", "", "{", "[1,]"])
    def test_invalid_json(self, text):
        with pytest.raises(ValueError, match=r"^invalid JSON: .* at line \d+ column \d+$"):
            jcs_canonicalize(text)

    def test_trailing_value_message(self):
        with pytest.raises(ValueError) as e:
            jcs_canonicalize("1 2")
        assert str(e.value) == "invalid JSON: trailing characters at line 1 column 3"


class TestPayloadPlainHash:
    def test_matches_definition(self):
        expected = hashlib.sha256(b"ZEL_PAYLOAD_PLAIN_V1" + b'{"a":1,"b":[true,null]}').digest()
        assert payload_plain_hash('{"b": [true, null], "a": 1}') == expected
        salt = bytes(range(16))
        salted = hashlib.sha256(b"ZEL_PAYLOAD_PLAIN_V1" + salt + b'{"a":1}').digest()
        assert payload_plain_hash('{"a":1}', salt) == salted
        assert payload_plain_hash(json_str='{"a":1}', salt=salt) == salted

    def test_none_salt_is_no_salt(self):
        text = '{"x": "y"}'
        assert payload_plain_hash(text) == payload_plain_hash(text, None)
        assert len(payload_plain_hash(text)) == 32

    def test_member_order_and_whitespace_do_not_matter(self):
        assert payload_plain_hash('{"b":1,"a":2}') == payload_plain_hash('{ "a" : 2 ,\n "b" : 1 }')

    @pytest.mark.parametrize("size", [0, 15, 17])
    def test_salt_length(self, size):
        with pytest.raises(ValueError) as e:
            payload_plain_hash("{}", b"\0" * size)
        assert str(e.value) == f"salt must be exactly 16 bytes, got {size}"

    def test_json_error_wins_over_salt_length(self):
        with pytest.raises(ValueError, match="^invalid JSON: "):
            payload_plain_hash("{", b"")

    def test_salt_must_be_bytes(self):
        with pytest.raises(TypeError) as e:
            payload_plain_hash("{}", bytearray(16))
        assert str(e.value) == "argument 'salt': 'bytearray' object is not an instance of 'bytes'"


class TestMerkleRoot:
    def test_small_trees(self):
        a, b, c = leaf(1), leaf(2), leaf(3)
        assert merkle_root([]) == PAD
        assert merkle_root([a]) == a
        assert merkle_root([a, b]) == node(a, b)
        assert merkle_root([b, a]) != merkle_root([a, b])
        assert merkle_root([a, b, c]) == node(node(a, b), node(c, PAD))

    def test_five_leaves_pad_to_eight(self):
        ls = [leaf(i) for i in range(5)]
        bottom = ls + [PAD] * 3
        level = [node(bottom[i], bottom[i + 1]) for i in range(0, 8, 2)]
        level = [node(level[0], level[1]), node(level[2], level[3])]
        assert merkle_root(ls) == node(level[0], level[1])

    def test_accepted_item_kinds(self):
        a, b = leaf(7), leaf(8)
        expected = merkle_root([a, b])
        assert merkle_root((a, b)) == expected
        assert merkle_root([bytearray(a), list(b)]) == expected
        assert merkle_root(leaves=[a, tuple(b)]) == expected

    def test_wrong_length(self):
        with pytest.raises(ValueError) as e:
            merkle_root([leaf(1), b"\0" * 31])
        assert str(e.value) == "leaf 1 must be 32 bytes, got 31"

    def test_extraction_failure_wins_over_earlier_wrong_length(self):
        with pytest.raises(TypeError):
            merkle_root([b"short", 5])

    @pytest.mark.parametrize("leaves", ["abc", [b"\0" * 32, "x" * 32]])
    def test_text_refused(self, leaves):
        with pytest.raises(TypeError, match="^argument 'leaves': "):
            merkle_root(leaves)

    def test_not_a_sequence(self):
        with pytest.raises(TypeError) as e:
            merkle_root({b"\0" * 32: 1})
        assert str(e.value) == "argument 'leaves': 'dict' object is not an instance of 'Sequence'"
        with pytest.raises(TypeError, match="^argument 'leaves': 'int' object is not an instance of 'Sequence'$"):
            merkle_root([5])

    def test_integer_out_of_byte_range(self):
        with pytest.raises(OverflowError) as e:
            merkle_root([[256] + [0] * 31])
        assert str(e.value) == "out of range integral type conversion attempted"
        with pytest.raises(OverflowError):
            merkle_root([[-1] * 32])
