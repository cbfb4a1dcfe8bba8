"""A local stand-in for the embeddings service that the search benchmarks
point KESTRUNE_EMBEDDINGS_URL at, so that what they time is the engine and
not a network."""

import json
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def start_service(embedding_of):
    """Serves embeddings answers on a loopback port and returns its URL.
    `embedding_of(text)` gives the vector answered for each input text."""

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_POST(self):
            texts = json.loads(self.rfile.read(int(self.headers.get("Content-Length", 0))))["input"]
            if isinstance(texts, str):
                texts = [texts]
            body = json.dumps({"data": [{"index": i, "embedding": embedding_of(t)} for i, t in enumerate(texts)],
                               "model": "text-embedding-3-small",
                               "usage": {"prompt_tokens": 1, "total_tokens": 1}}).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return "http://127.0.0.1:%d" % server.server_address[1]
