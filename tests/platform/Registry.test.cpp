// Tests join here.
